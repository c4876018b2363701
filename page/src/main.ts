import './shell/languageGuard'
import { createApp } from 'vue'
import './shell/fonts'
import './shell/theme.css'
import './shell/global.css'
import './shell/nativeControls.css'
import './shell/themeStore'
import './updates/updateStore'
import { i18nInstance } from './i18n/localeSetup'
import App from './shell/App.vue'
import { installInputGuards } from './shell/inputGuards'

installInputGuards()
createApp(App).use(i18nInstance).mount('#app')
