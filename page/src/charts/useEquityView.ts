// The equity chart's own state and what it draws: toolbar choices, curve toggles, hidden members,
// and the curves, bands, series and panels that follow from them and the chart's inputs.
import { computed, ref, shallowRef } from 'vue'
import type { EquityResult } from './storedRecon'
import type { Trade } from '../stats/records'
import { equitySpecs, equityView } from './equityData'
import { panelLayout } from './equityLayout'
import {
  balanceCurve,
  chartTradesOf,
  dailyVolume,
  drawdownSeries,
  memberCurve,
  shownStagnationAreas,
  idleCurve,
  stagnationAreas,
  tradeMaps,
  type DirectionFilter,
  type DrawdownMode,
  type StagnationMode,
  type TimeSpan,
} from './equitySeries'
import type { PortfolioMember } from './portfolioMember'
import type { ReconBasis } from './useEquityRecon'

export interface EquityInputs {
  trades: Trade[]
  deposit: number
  initialBal: number
  lotNormalize: boolean
  defaultLot: number | null
  members?: PortfolioMember[]
  // the run's dates, drawn with the deposit while no trade is shown
  span?: TimeSpan | null
}

export function useEquityView(inputs: EquityInputs, reconstruction: () => EquityResult | null) {
  const direction = ref<DirectionFilter>('both')
  const drawdownMode = ref<DrawdownMode>('off')
  const stagnationMode = ref<StagnationMode>('off')
  const volume = ref<'off' | 'on'>('off')
  const curves = ref({ balanceShown: true, equityShown: true })
  const hidden = shallowRef<Set<string>>(new Set())

  const maps = computed(() => tradeMaps(inputs.trades, inputs.deposit, inputs.lotNormalize, inputs.initialBal, inputs.defaultLot))
  const chartTrades = computed(() => chartTradesOf(inputs.trades, direction.value))
  const basis = computed<ReconBasis>(() => ({
    trades: inputs.trades,
    chartTrades: chartTrades.value,
    maps: maps.value,
    direction: direction.value,
    deposit: inputs.deposit,
    initialBal: inputs.initialBal,
    lotNormalize: inputs.lotNormalize,
    defaultLot: inputs.defaultLot,
  }))

  const hasRecon = computed(() => reconstruction() !== null)
  // Without a reconstruction the balance is always shown.
  const shown = computed(() => (hasRecon.value ? curves.value : { ...curves.value, balanceShown: true }))
  const traded = computed(() => balanceCurve(chartTrades.value, maps.value, inputs.deposit))
  const curve = computed(() => (traded.value.length > 0 ? traded.value : idleCurve(inputs.span ?? null, inputs.deposit)))
  // no trade, no stagnation
  const areas = computed(() => stagnationAreas(traded.value))
  const bands = computed(() => (shown.value.balanceShown ? shownStagnationAreas(areas.value, stagnationMode.value) : []))
  const drawdown = computed(() => drawdownSeries(curve.value, drawdownMode.value))
  const volumes = computed(() => dailyVolume(chartTrades.value, maps.value, volume.value === 'on'))
  const members = computed(() => inputs.members ?? [])
  const memberCurves = computed(() => members.value.map((m) => ({ name: m.name, color: m.color, curve: memberCurve(m) })))
  const shownMembers = computed(() => memberCurves.value.filter((m) => !hidden.value.has(m.name)))
  const specs = computed(() => equitySpecs(shown.value.balanceShown, shownMembers.value, hasRecon.value && shown.value.equityShown))
  const view = computed(() =>
    equityView(
      { curve: curve.value, recon: reconstruction(), members: shownMembers.value, drawdown: drawdown.value, volume: volumes.value },
      specs.value,
    ),
  )
  const layout = computed(() => panelLayout(drawdownMode.value !== 'off', volume.value === 'on'))

  return {
    direction,
    drawdownMode,
    stagnationMode,
    volume,
    curves,
    hidden,
    basis,
    hasRecon,
    shown,
    bands,
    members,
    specs,
    view,
    layout,
  }
}
