// Times the equity chart in Chromium: building the chart data of a 40,000-deal backtest with an
// 11,999-point reconstruction, mounting it to its first drawn frame, and a wheel-zoom frame with the
// drawdown and volume panels on. Goals: under 100 ms, 300 ms and 50 ms.
// Run by hand: cd page && node bench/equity.bench.mjs (LRV_BENCH_DEALS, LRV_BENCH_POINTS to change sizes).
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { build } from 'vite'
import { launchBrowser } from '../e2e/harness.mjs'

const root = join(dirname(fileURLToPath(import.meta.url)), '..')
const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)
const points = Number(process.env.LRV_BENCH_POINTS ?? 11999)
const rounds = 5

const [bundle] = await build({
  configFile: false,
  root,
  logLevel: 'warn',
  plugins: [vue()],
  define: { 'process.env.NODE_ENV': '"production"' },
  build: { write: false, minify: true, lib: { entry: join(root, 'bench', 'equityBench.ts'), formats: ['iife'], name: 'equityBenchBundle' } },
})
const files = bundle.output
const script = files.find((f) => f.type === 'chunk').code
const style = files.filter((f) => f.type === 'asset' && f.fileName.endsWith('.css')).map((f) => f.source).join('\n')

const browser = await launchBrowser()
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } })
  page.on('pageerror', (e) => console.error(String(e)))
  await page.setContent(`<!DOCTYPE html><html data-theme="dark"><head><style>${style}</style></head><body></body></html>`)
  await page.addScriptTag({ content: script })
  const r = await page.evaluate(([d, p, n]) => window.equityBench(d, p, n), [dealCount, points, rounds])
  const runs = (list) => list.map((v) => v.toFixed(1)).join(', ')
  console.log(`${dealCount} deals (${r.trades} trades), ${r.points}-point reconstruction, Chromium`)
  console.log(`build the chart data (curves, drawdown, volume, stagnation, joined axis): median ${r.data.toFixed(1)} ms (runs: ${runs(r.runs.data)}) goal < 100 ms`)
  console.log(`mount to the first drawn frame: median ${r.first.toFixed(1)} ms (runs: ${runs(r.runs.first)}) goal < 300 ms`)
  console.log(`wheel-zoom frame, three panels: median ${r.zoom.toFixed(1)} ms (runs: ${runs(r.runs.zoom)}) goal < 50 ms`)
  console.log(`  of which the redraw work before the frame: median ${r.zoomWork.toFixed(1)} ms (runs: ${runs(r.runs.zoomWork)})`)
} finally {
  await browser.close()
}
