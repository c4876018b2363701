// The chart views load with their chart library when first shown, so the page starts without it.
import { defineAsyncComponent } from 'vue'

export const EquityChart = defineAsyncComponent(() => import('../charts/EquityChart.vue'))
export const CorrelationTab = defineAsyncComponent(() => import('../analysis/CorrelationTab.vue'))
export const MonteCarloTab = defineAsyncComponent(() => import('../analysis/MonteCarloTab.vue'))
export const PdfReport = defineAsyncComponent(() => import('../analysis/PdfReport.vue'))
export const TradeAnalysis = defineAsyncComponent(() => import('../analysis/TradeAnalysis.vue'))
