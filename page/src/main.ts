import './kit/languageGuard'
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

installInputGuards()
createApp(App).use(i18nInstance).mount('#app')
