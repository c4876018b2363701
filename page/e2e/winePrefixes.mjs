// Wine prefixes under a test's home, as wine leaves them: ~/.wine and ~/.mt5, each with its C: drive,
// system.reg and the user's roaming folder holding the terminals' common folder.
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

export const WINE_USER = 'trader'

export function makeWinePrefixes(home, names = ['.wine', '.mt5']) {
  const prefixes = {}
  for (const name of names) {
    const prefix = join(home, name)
    const roaming = join(prefix, 'drive_c', 'users', WINE_USER, 'AppData', 'Roaming')
    const commonDir = join(roaming, 'MetaQuotes', 'Terminal', 'Common', 'Files')
    mkdirSync(commonDir, { recursive: true })
    mkdirSync(join(prefix, 'dosdevices'), { recursive: true })
    symlinkSync('../drive_c', join(prefix, 'dosdevices', 'c:'))
    writeFileSync(join(prefix, 'system.reg'), 'WINE REGISTRY Version 2\n')
    prefixes[name] = { prefix, roaming, commonDir }
  }
  return prefixes
}
