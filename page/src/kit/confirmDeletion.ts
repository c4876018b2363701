// A question whose yes deletes what cannot be restored: its answers read Delete and Cancel in the
// page's language.
import { confirm } from '../host/dialog'
import { translate } from '../i18n/localeSetup'

export function confirmDeletion(text: string): Promise<boolean> {
  return confirm(text, { okLabel: translate('bts.delete'), cancelLabel: translate('bts.cancel') })
}
