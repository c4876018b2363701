// SHA-256 of a text's UTF-8 bytes, as 64 lowercase hexadecimal digits. Synchronous, unlike the web
// crypto interface, so content hashes are computed in place.
import { sha256 } from '@noble/hashes/sha2.js'
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js'

export function sha256Hex(text: string): string {
  return bytesToHex(sha256(utf8ToBytes(text)))
}
