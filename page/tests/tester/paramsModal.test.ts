import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import ParamsModal from '../../src/tester/ParamsModal.vue'
import type { EaParam } from '../../src/terminal/paramsList'
import { deferred } from '../lists/deferred'
import { callNames, callsOf, host, resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const dialogs = vi.hoisted(() => ({ open: null as unknown, save: null as unknown, asked: [] as unknown[] }))

vi.mock('../../src/host/dialog', () => ({
  open: vi.fn(async (options: unknown) => {
    dialogs.asked.push({ open: options })
    return dialogs.open
  }),
  save: vi.fn(async (options: unknown) => {
    dialogs.asked.push({ save: options })
    return dialogs.save
  }),
}))

function p(name: string, value: string, ptype = 'string', kind = 'param'): EaParam {
  return { name, value, kind, ptype }
}

const CACHED = [p('Main', '', 'string', 'group'), p('Lots', '0.1', 'double'), p('Stop', '50', 'int'), p('Trail', 'true', 'bool'), p('Note', 'hi')]

let wrapper: VueWrapper | null = null
let list: EaParam[]

async function mountModal(props: { params?: EaParam[]; expertName?: string; dataDir?: string; open?: boolean } = {}) {
  list = props.params ?? []
  wrapper = mount(ParamsModal, {
    global: { plugins: [i18nInstance] },
    props: {
      dataDir: props.dataDir ?? '/data/ABC',
      expertName: props.expertName ?? 'MyEA',
      open: props.open ?? true,
      params: list,
      'onUpdate:params': (rows: EaParam[]) => {
        list = rows
        void wrapper!.setProps({ params: rows })
      },
      'onUpdate:open': (open: boolean) => void wrapper!.setProps({ open }),
    },
  })
  await flushPromises()
  return wrapper
}

function message() {
  const m = wrapper!.find('[data-testid="params-message"]')
  return m.exists() ? m.text() : null
}

function disabled(testid: string) {
  return wrapper!.find(`[data-testid="${testid}"]`).attributes('disabled') !== undefined
}

beforeEach(() => {
  dialogs.open = null
  dialogs.save = null
  dialogs.asked = []
  resetHost({
    read_ea_inputs: () => CACHED.map((r) => ({ ...r })),
    list_presets: () => ['Aggressive', 'Calm'],
    read_preset: () => [p('Lots', '0.5', 'double')],
    save_preset: () => '/data/ABC/MQL5/Presets/x.set',
    read_set_path: () => [p('Lots', '0.7', 'double')],
    save_set_path: () => null,
  })
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

describe('opening', () => {
  it('loads the cached inputs into an empty list, then the preset names', async () => {
    await mountModal()
    expect(callNames()).toEqual(['read_ea_inputs', 'list_presets'])
    expect(callsOf('read_ea_inputs')).toEqual([{ dataDir: '/data/ABC', expertName: 'MyEA' }])
    expect(list.map((r) => r.name)).toEqual(['Main', 'Lots', 'Stop', 'Trail', 'Note'])
    expect(wrapper!.find('[data-testid="params-title"]').text()).toBe('MyEA — parameters')
    expect(wrapper!.findAll('[data-testid="preset-menu"] option').map((o) => o.text())).toEqual([
      '— set from terminal Presets —',
      'Aggressive.set',
      'Calm.set',
    ])
    expect(message()).toBeNull()
  })

  it.each([
    [{ expertName: '' }],
    [{ dataDir: '' }],
  ])('reads no cache without an expert name or data folder (%j), and still fetches the presets', async (props) => {
    await mountModal(props)
    expect(callNames()).toEqual(['list_presets'])
    expect(wrapper!.find('[data-testid="params-empty"]').text()).toBe(
      'No parameters loaded — pull them from the MT5 cache, Presets or a file.',
    )
  })

  it('keeps a list that is not empty', async () => {
    await mountModal({ params: [p('Lots', '0.3', 'double')] })
    expect(callNames()).toEqual(['list_presets'])
    expect(list.map((r) => r.value)).toEqual(['0.3'])
  })

  it.each([
    [() => [], 'MT5 parameter cache for this expert was not found'],
    [
      () => {
        throw 'denied'
      },
      'Failed to read the parameter cache: denied',
    ],
  ])('tells about a cache that gives nothing or fails', async (answer, text) => {
    host.handlers.read_ea_inputs = answer
    await mountModal()
    expect(message()).toBe(text)
    expect(list).toEqual([])
  })

  it('shows a failure of the preset names', async () => {
    host.handlers.list_presets = () => {
      throw 'no folder'
    }
    await mountModal({ params: [p('Lots', '1')] })
    expect(message()).toBe('Parameters error: no folder')
  })

  it('drops a cache answer that comes after the dialog was closed', async () => {
    const late = deferred<EaParam[]>()
    host.handlers.read_ea_inputs = () => late.promise
    await mountModal()
    await wrapper!.find('[data-testid="params-close"]').trigger('click')
    late.resolve(CACHED)
    await flushPromises()
    expect(list).toEqual([])
    expect(callNames()).toEqual(['read_ea_inputs'])
  })
})

describe('buttons', () => {
  it('disables Apply, To Presets and Save to File while no named parameter exists', async () => {
    await mountModal({ params: [p('Main', '', 'string', 'group')] })
    await wrapper!.find('[data-testid="preset-name"]').setValue('x')
    expect(['params-apply', 'to-presets', 'to-file', 'from-file'].map(disabled)).toEqual([true, true, true, false])
    await wrapper!.setProps({ params: [p('Lots', '1')] })
    expect(['params-apply', 'to-presets', 'to-file'].map(disabled)).toEqual([false, false, false])
  })

  it('loads a chosen preset, and an empty preset changes nothing', async () => {
    await mountModal({ params: [p('Lots', '1')] })
    expect(disabled('preset-load')).toBe(true)
    await wrapper!.find('[data-testid="preset-menu"]').setValue('Calm')
    await wrapper!.find('[data-testid="preset-load"]').trigger('click')
    await flushPromises()
    expect(callsOf('read_preset')).toEqual([{ dataDir: '/data/ABC', name: 'Calm' }])
    expect(list[0].value).toBe('0.5')
    host.handlers.read_preset = () => []
    await wrapper!.find('[data-testid="preset-load"]').trigger('click')
    await flushPromises()
    expect(list[0].value).toBe('0.5')
    expect(message()).toBeNull()
  })

  it('saves a preset under the name as typed, reports it and empties the box', async () => {
    await mountModal({ params: [p('Main', '', 'string', 'group'), p('Lots', '0.1', 'double')] })
    await wrapper!.find('[data-testid="preset-name"]').setValue('  Calm v2 ')
    await wrapper!.find('[data-testid="to-presets"]').trigger('click')
    await flushPromises()
    expect(callsOf('save_preset')).toEqual([
      {
        dataDir: '/data/ABC',
        name: '  Calm v2 ',
        params: [
          { name: 'Main', value: '', kind: 'group' },
          { name: 'Lots', value: '0.1', kind: 'param' },
        ],
      },
    ])
    expect(callsOf('list_presets')).toHaveLength(2)
    expect(message()).toBe('✅ Set saved:   Calm v2 .set')
    expect((wrapper!.find('[data-testid="preset-name"]').element as HTMLInputElement).value).toBe('')
  })

  it('shows a refused preset name', async () => {
    host.handlers.save_preset = () => {
      throw 'Empty set name'
    }
    await mountModal({ params: [p('Lots', '1')] })
    await wrapper!.find('[data-testid="preset-name"]').setValue(' . ')
    await wrapper!.find('[data-testid="to-presets"]').trigger('click')
    await flushPromises()
    expect(message()).toBe('Failed to save set: Empty set name')
  })

  it('loads a .set file chosen in the dialog, and tells about an empty one', async () => {
    await mountModal({ params: [p('Lots', '1')] })
    await wrapper!.find('[data-testid="from-file"]').trigger('click')
    await flushPromises()
    expect(dialogs.asked).toEqual([{ open: { multiple: false, filters: [{ name: 'MT5 set', extensions: ['set'] }] } }])
    expect(callsOf('read_set_path')).toEqual([])
    dialogs.open = '/home/u/Documents/my.set'
    await wrapper!.find('[data-testid="from-file"]').trigger('click')
    await flushPromises()
    expect(callsOf('read_set_path')).toEqual([{ path: '/home/u/Documents/my.set' }])
    expect(list[0].value).toBe('0.7')
    host.handlers.read_set_path = () => []
    await wrapper!.find('[data-testid="from-file"]').trigger('click')
    await flushPromises()
    expect(message()).toBe('File is empty or not recognized')
    expect(list[0].value).toBe('0.7')
  })

  it.each([
    ['MyEA', 'MyEA.set'],
    ['', 'preset.set'],
  ])('saves to a file named after the expert %j', async (expertName, defaultPath) => {
    dialogs.save = '/home/u/Documents/out.set'
    await mountModal({ expertName, params: [p('Lots', 0.25 as unknown as string, 'double')] })
    await wrapper!.find('[data-testid="to-file"]').trigger('click')
    await flushPromises()
    expect(dialogs.asked).toEqual([{ save: { defaultPath, filters: [{ name: 'MT5 set', extensions: ['set'] }] } }])
    expect(callsOf('save_set_path')).toEqual([
      { path: '/home/u/Documents/out.set', params: [{ name: 'Lots', value: '0.25', kind: 'param' }] },
    ])
    expect(message()).toBe('✅ Set saved: /home/u/Documents/out.set')
  })

  it('Apply closes the dialog and then tells the launcher', async () => {
    await mountModal({ params: [p('Lots', '1')] })
    await wrapper!.find('[data-testid="params-apply"]').trigger('click')
    expect(wrapper!.emitted('update:open')).toEqual([[false]])
    expect(wrapper!.emitted('apply')).toEqual([[]])
    expect(wrapper!.find('[data-testid="params-modal"]').exists()).toBe(false)
  })
})

describe('editors', () => {
  function editor(name: string) {
    return wrapper!.find(`[data-testid="param-row"][data-name="${name}"] [data-testid="param-value"]`)
  }

  it('edits each row in place by its type', async () => {
    const rows = [p('Stop', '50', 'int'), p('Lots', '0.1', 'double'), p('Trail', 'True', 'bool'), p('Note', 'hi')]
    await mountModal({ params: rows })
    expect(editor('Stop').attributes()).toMatchObject({ type: 'number', step: '1' })
    expect(editor('Lots').attributes()).toMatchObject({ type: 'number', step: 'any' })
    expect((editor('Trail').element as HTMLSelectElement).selectedIndex).toBe(-1)
    await editor('Stop').setValue('75')
    await editor('Lots').setValue('')
    await editor('Note').setValue('there')
    await editor('Trail').setValue('false')
    expect(rows.map((r) => r.value)).toEqual([75, '', 'false', 'there'])
  })

  it('shows heading rows with their name', async () => {
    await mountModal({ params: [p('Risk block', '', 'string', 'group'), p('Lots', '1')] })
    expect(wrapper!.find('[data-testid="param-group"]').text()).toBe('Risk block')
  })
})
