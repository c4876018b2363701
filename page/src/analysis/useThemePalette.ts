// The theme's chart colours for a view, read again on every theme change while it is mounted.
import { computed, onBeforeUnmount, onMounted, ref, type ComputedRef } from 'vue'
import { themePalette, type ThemePalette } from '../charts/chartPalette'

export function useThemePalette(): ComputedRef<ThemePalette> {
  const tick = ref(0)
  const onTheme = () => tick.value++
  onMounted(() => window.addEventListener('lrv-theme', onTheme))
  onBeforeUnmount(() => window.removeEventListener('lrv-theme', onTheme))
  return computed(() => {
    void tick.value
    return themePalette()
  })
}
