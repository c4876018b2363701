import { mount } from '@vue/test-utils'
import { afterAll, afterEach, beforeAll, describe, expect, it, vi, type MockInstance } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { useI18n } from 'vue-i18n'
import { i18nInstance, setLocale, translate } from '../../src/i18n/localeSetup'
import type { LanguageCode } from '../../src/i18n/messageCatalogs'

const ALL: LanguageCode[] = ['en', 'ru', 'de', 'fr', 'es', 'pt', 'it', 'uk', 'ms', 'id']
const t = (key: string, values?: Record<string, string | number | null | undefined>) =>
  i18nInstance.global.t(key, values ?? {})
const inLanguage = (code: LanguageCode) => {
  i18nInstance.global.locale.value = code
}

let warn: MockInstance
let error: MockInstance

beforeAll(() => {
  warn = vi.spyOn(console, 'warn')
  error = vi.spyOn(console, 'error')
})
afterEach(() => inLanguage('en'))
afterAll(() => {
  expect(warn).not.toHaveBeenCalled()
  expect(error).not.toHaveBeenCalled()
  vi.restoreAllMocks()
})

describe('looking up a text', () => {
  it.each([
    ['de', 'launcher.leverage', undefined, 'Leverage'],
    ['de', 'dashboard.maxDdPct', undefined, 'Max DD %'],
    ['en', 'status.startError', undefined, 'Start error: '],
    ['en', 'status.testerRunning', { pid: 4242 }, 'Test is running, please wait…'],
    ['en', 'launcher.expert', { n: 0 }, 'Expert (0)'],
    ['de', 'launcher.expert', { n: 0 }, 'Experte'],
    ['de', 'launcher.useParams', { n: 7 }, 'Parameter verwenden'],
    ['en', 'mc.ddExceeds', { p: 30 }, 'balance falls 30%'],
    ['en', 'days.7', undefined, 'Sun'],
    ['en', 'trades.cols.openTime', undefined, 'Open time'],
    ['ru', 'launcher.leverage', undefined, 'Кредитное плечо'],
    ['uk', 'duka.st_pending', undefined, 'queued'],
    ['uk', 'launcher.cardTitle', undefined, 'Test setup'],
    ['fr', 'bts.tabBacktests', undefined, 'Backtests'],
    ['de', 'nav.settings', undefined, 'Einstellungen'],
    ['ms', 'bts.upload', undefined, 'Import HTML'],
    ['ru', 'pdf.payout', undefined, 'Payout ratio'],
  ] as const)('%s %s gives %j', (code, key, values, expected) => {
    inLanguage(code)
    expect(t(key, values)).toBe(expected)
  })

  it.each([['no.such.key'], ['ta.charts'], ['trades.cols'], ['launcher'], ['days.8'], ['duka.st_unknown'],
    ['launcher.expert.n'], ['toString'], ['constructor.name'], ['app.__proto__'], [''], ['weird key {n} @x | y']])(
    'answers %j with the key itself in every language',
    (key) => {
      for (const code of ALL) {
        inLanguage(code)
        expect([code, t(key, { n: 1 })]).toEqual([code, key])
      }
    },
  )

  it('never falls back from one translation to another', () => {
    inLanguage('uk')
    expect(t('cc.copy')).toBe('Copy')
    expect(t('settings.dukaTitle')).toBe('Dukascopy Loader')
    inLanguage('ru')
    expect(t('cc.copy')).toBe('Копировать')
  })
})

describe('filling placeholders', () => {
  it.each([
    [{ n: 1500 }, 'Exported 1500'],
    [{ n: 12.5 }, 'Exported 12.5'],
    [{ n: 0 }, 'Exported 0'],
    [{ n: -0 }, 'Exported 0'],
    [{ n: -3.25 }, 'Exported -3.25'],
    [{ n: 1e21 }, 'Exported 1000000000000000000000'],
    [{ n: 1.5e-7 }, 'Exported 0.00000015'],
    [{ n: 0.1 + 0.2 }, 'Exported 0.30000000000000004'],
    [{ n: '1,234' }, 'Exported 1,234'],
    [{ n: null }, 'Exported '],
    [{}, 'Exported '],
    [{ n: '{s}' }, 'Exported {s}'],
    [{ n: '@:app.title' }, 'Exported @:app.title'],
    [{ n: 'a | b' }, 'Exported a | b'],
    [{ n: '<b>x</b> & y' }, 'Exported <b>x</b> & y'],
  ])('duka.exportDone with %j gives %j', (values, expected) => {
    expect(t('duka.exportDone', values)).toBe(expected)
  })

  it('fills several placeholders and ignores values the text does not hold', () => {
    expect(t('duka.checkBroken', { broken: 3, checked: 120, queued: 2, extra: 'x' })).toBe(
      'Broken: 3 of 120. Queued for re-download: 2.',
    )
    expect(t('status.reportSaved', { expert: '?', symbol: 'XAUUSD', n: 41, profit: -125.5, id: 9 })).toBe(
      '✅ Test completed — report saved (? XAUUSD, trades 41, profit -125.5). You can close the terminal.',
    )
    expect(t('pfs.cloudUploading', { i: 1, n: 2, name: 'Mix', member: 'Gold (1/3)' })).toBe(
      'Portfolio 1/2 “Mix”: Gold (1/3)…',
    )
  })

  it('fills an empty value where the text holds one, keeping the words around it', () => {
    expect(t('mc.ddExceeds', { p: '' })).toBe('balance falls %')
    expect(t('updates.readyBanner', { v: undefined })).toBe('Update  installed — restart the app to apply.')
  })

  it('fills the same way in a translation', () => {
    inLanguage('ru')
    expect(t('duka.checkOk', { n: 0 })).toBe('Проверено файлов: 0. Повреждённых файлов не найдено.')
    inLanguage('es')
    expect(t('updates.found', { v: '0.3.0' })).toBe('Versión 0.3.0 disponible')
  })
})

describe('translate and the current language', () => {
  it('translates outside views in the language of the moment', () => {
    setLocale('en')
    const before = translate('status.stopped')
    setLocale('de')
    expect(before).toBe('Stopped')
    expect(translate('status.stopped')).toBe('Stopped')
    expect(translate('nav.optimizer')).toBe('Optimierer')
    expect(translate('status.startError', { e: 'boom' })).toBe('Start error: boom')
    setLocale('en')
  })

  it('redraws a mounted view at once when the language changes', async () => {
    const Label = defineComponent({
      setup() {
        const { t: viewT } = useI18n()
        return () => h('span', [viewT('nav.settings'), ' / ', viewT('launcher.expert', { n: 2 })])
      },
    })
    const wrapper = mount(Label, { global: { plugins: [i18nInstance] } })
    expect(wrapper.text()).toBe('Settings / Expert (2)')
    setLocale('uk')
    await nextTick()
    expect(wrapper.text()).toBe('Налаштування / Експерт')
    setLocale('en')
    await nextTick()
    expect(wrapper.text()).toBe('Settings / Expert (2)')
    wrapper.unmount()
  })

  it('installs the lookup and the language as globals of every view', () => {
    const Plain = defineComponent({ render: () => h('i') })
    const wrapper = mount(Plain, { global: { plugins: [i18nInstance] } })
    const globals = wrapper.vm.$.appContext.config.globalProperties
    expect(globals.$t('nav.tester')).toBe('Strategy Tester')
    expect(globals.$i18n.locale).toBe('en')
    wrapper.unmount()
  })
})
