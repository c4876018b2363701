import { describe, expect, it } from 'vitest'
import { scanSizeText, totalSizeText } from '../../src/settings/cacheSizeText'

describe('cache size texts', () => {
  it.each([
    [0, '—', '0 KB'],
    [100, '0.1 KB', '0 KB'],
    [1536, '1.5 KB', '2 KB'],
    [5_242_880, '5.0 MB', '5.0 MB'],
    [1024 ** 3 - 1, '1024.0 MB', '1024.0 MB'],
    [1024 ** 3, '1.00 GB', '1.00 GB'],
    [2.25 * 1024 ** 3, '2.25 GB', '2.25 GB'],
  ])('%i bytes: total %s, scan table %s', (bytes, total, scan) => {
    expect(totalSizeText(bytes)).toBe(total)
    expect(scanSizeText(bytes)).toBe(scan)
  })
})
