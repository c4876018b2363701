// The cache check of the whole folder or of one instrument, with what it found damaged queued again.
import { ref, type Ref } from 'vue'
import { message } from '../host/dialog'
import { translate } from '../i18n/localeSetup'
import { errorText } from '../kit/errorText'
import { dukaCheckDir, dukaEnqueue } from '../instruments/dukaCommands'
import { workerCount } from './downloadRange'
import { feedSymbolName, type CatalogInstrument } from '../instruments/instrumentCatalog'
import { checkAndRequeue, unconfirmedLines } from './requeue'
import { useAlive } from '../kit/viewAlive'

export function useCacheCheck(destDir: Readonly<Ref<string>>, threads: Readonly<Ref<string>>, requeued: () => void) {
  const checking = ref(false)
  const alive = useAlive()

  async function checkCache(i: CatalogInstrument | null): Promise<void> {
    if (!destDir.value || checking.value) return
    checking.value = true
    try {
      const steps = { checkDir: dukaCheckDir, enqueue: dukaEnqueue }
      const outcome = await checkAndRequeue(steps, destDir.value, i ? feedSymbolName(i) : null, workerCount(threads.value))
      if (!alive()) return
      // The doubted slots are named after a blank line under their heading, apart from the broken ones.
      const doubted = outcome.doubted.length ? ['', ...unconfirmedLines(outcome.doubted, translate)] : []
      if (outcome.broken === 0) {
        void message([translate('duka.checkOk', { n: outcome.checked }), ...doubted].join('\n'))
        return
      }
      requeued()
      const { broken, checked, queued, names } = outcome
      void message([translate('duka.checkBroken', { broken, checked, queued }), ...names, ...doubted].join('\n'))
    } catch (e) {
      if (alive()) void message(errorText(e))
    } finally {
      if (alive()) checking.value = false
    }
  }

  return { checking, checkCache }
}
