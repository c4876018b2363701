import './kit/languageGuard'
// before the rest: the page's settings are read only once the kept ones are back
import { startRefusal } from './host/keptSettings'
import { onRunRefused, serveToken, windowBridge } from './host/serveSession'
import { createApp } from 'vue'
import './kit/fonts'
import './kit/theme.css'
import './kit/global.css'
import './kit/nativeControls.css'
import './kit/themeStore'
import './updates/updateStore'
import { i18nInstance } from './i18n/localeSetup'
import App from './app/App.vue'
import { installInputGuards } from './kit/inputGuards'

// A page the host does not answer shows the host's words alone, as text.
function showRefusal(words: string): void {
  const note = document.createElement('p')
  note.className = 'start-refused'
  note.setAttribute('role', 'alert')
  note.dataset.testid = 'start-refused'
  note.textContent = words
  document.getElementById('app')?.replaceChildren(note)
  // The printed address differs from this one in its fragment only, which loads nothing by itself.
  window.addEventListener('hashchange', () => {
    if (/(?:^#|&)token=/.test(location.hash)) location.reload()
  })
}

if (startRefusal !== null) {
  showRefusal(startRefusal)
} else {
  installInputGuards()
  const app = createApp(App).use(i18nInstance)
  app.mount('#app')
  // the same for the open page of a run: reading the new token loads it again when it is another run's
  if (!windowBridge()) window.addEventListener('hashchange', () => void serveToken())
  onRunRefused((words) => {
    onRunRefused(() => {})
    app.unmount()
    showRefusal(words)
  })
}
