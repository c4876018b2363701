import { describe, expect, it } from 'vitest'
import { effectScope, reactive } from 'vue'
import { useEquityView, type EquityInputs } from '../../src/charts/useEquityView'
import { DAY, trade, utc } from '../fixtures/tradeFactory'

const T0 = utc('2024-01-01')
const span = { fromMs: T0, toMs: T0 + 365 * DAY }

function viewOf(inputs: Partial<EquityInputs>) {
  const props = reactive<EquityInputs>({ trades: [], deposit: 10000, initialBal: 10000, lotNormalize: false, defaultLot: null, ...inputs })
  const scope = effectScope()
  const v = scope.run(() => useEquityView(props, () => null))!
  return { v, props, stop: () => scope.stop() }
}

describe('the equity chart without trades', () => {
  it('spans the run\'s dates at the deposit, with no stagnation and no drawdown', () => {
    const { v, stop } = viewOf({ span })
    v.stagnationMode.value = 'max'
    v.drawdownMode.value = 'usd'
    expect(v.view.value.full).toEqual({ min: span.fromMs, max: span.toMs })
    expect(v.view.value.equity).toEqual([[span.fromMs, span.toMs], [10000, 10000]])
    expect(v.view.value.slider).toEqual({ xs: [span.fromMs, span.toMs], ys: [10000, 10000] })
    expect(v.view.value.drawdown).toEqual({ xs: [span.fromMs, span.toMs], ys: [0, 0] })
    expect(v.bands.value).toEqual([])
    stop()
  })

  it('spans the run\'s dates when the direction keeps no trade', () => {
    const buys = [trade({ ticket: 1, type: 'buy', profit: 50, openTimeMs: T0 + DAY, closeTimeMs: T0 + 2 * DAY })]
    const { v, stop } = viewOf({ trades: buys, span })
    expect(v.view.value.full).toEqual({ min: T0 + 2 * DAY - 1, max: T0 + 2 * DAY })
    v.direction.value = 'short'
    expect(v.view.value.full).toEqual({ min: span.fromMs, max: span.toMs })
    stop()
  })

  it('draws nothing without the run\'s dates', () => {
    const { v, stop } = viewOf({ span: null })
    expect(v.view.value.full).toBeNull()
    stop()
  })
})
