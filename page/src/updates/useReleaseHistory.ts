// The version history's open list: loaded when opened while empty; a non-empty list is kept for
// the life of the view, an error or an empty answer is asked again at the next opening.
import { ref } from 'vue'
import { useAlive } from '../kit/viewAlive'
import { errorText } from '../kit/errorText'
import { releaseItems, type CloudRelease, type CloudRequest } from './releaseHistory'

export function useReleaseHistory(request: () => CloudRequest) {
  const alive = useAlive()
  const open = ref(false)
  const loading = ref(false)
  const error = ref('')
  const releases = ref<CloudRelease[]>([])

  async function load() {
    loading.value = true
    error.value = ''
    try {
      const items = releaseItems(await request()('/releases'))
      if (alive()) releases.value = items
    } catch (e) {
      if (alive()) error.value = errorText(e)
    } finally {
      if (alive()) loading.value = false
    }
  }

  function toggle() {
    open.value = !open.value
    if (open.value && releases.value.length === 0 && !loading.value) void load()
  }

  return { open, loading, error, releases, toggle }
}
