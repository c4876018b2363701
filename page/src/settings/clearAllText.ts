// What the settings page says once the whole cache folder was cleared.
import type { DukaClearAll } from '../instruments/dukaRecords'
import { translate } from '../i18n/localeSetup'

// The files deleted, then the folders that still stand in the cache folder by name (the user's own,
// and cache folders that keep other files), or that all history is gone when none does; last the
// first entry the clear could not list or remove, as the core names it.
export function clearAllText(answer: DukaClearAll): string {
  const deleted = translate('duka.clearDoneN', { n: answer.removed_files })
  const failed = answer.failed ? `\n${answer.failed}` : ''
  if (!answer.kept_folders.length) return `${deleted}\n${translate('settings.dukaClearAllDone')}${failed}`
  return `${deleted}\n${translate('settings.dukaScanResult')}: ${answer.kept_folders.join(', ')}${failed}`
}
