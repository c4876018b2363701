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
import { yieldToUi } from '../kit/yieldToUi'

export function useCacheCheck(destDir: Readonly<Ref<string>>, threads: Readonly<Ref<string>>, requeued: () => void) {
  const checking = ref(false)
  const alive = useAlive()

  // What the check found, in its message's words.
  async function outcomeText(i: CatalogInstrument | null): Promise<string> {
    try {
      const steps = { checkDir: dukaCheckDir, enqueue: dukaEnqueue }
      const outcome = await checkAndRequeue(steps, destDir.value, i ? feedSymbolName(i) : null, workerCount(threads.value))
      // The doubted slots are named after a blank line under their heading, apart from the broken ones.
      const doubted = outcome.doubted.length ? ['', ...unconfirmedLines(outcome.doubted, translate)] : []
      if (outcome.broken === 0) return [translate('duka.checkOk', { n: outcome.checked }), ...doubted].join('\n')
      if (alive()) requeued()
      const { broken, checked, queued, names } = outcome
      return [translate('duka.checkBroken', { broken, checked, queued }), ...names, ...doubted].join('\n')
    } catch (e) {
      return errorText(e)
    }
  }

  async function checkCache(i: CatalogInstrument | null): Promise<void> {
    if (!destDir.value || checking.value) return
    checking.value = true
    const text = await outcomeText(i)
    if (!alive()) return
    checking.value = false
    // the message shows once the page has drawn the check's end, so that it opens, and closes, on
    // the control the keyboard came back to
    await yieldToUi()
    if (alive()) void message(text)
  }

  return { checking, checkCache }
}
