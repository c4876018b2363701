// Times the import of a generated 40,000-deal MetaTrader 5 report: parsing and storing in Chromium
// (the real program in serve mode, its SQL service over loopback), the same store sent from node,
// and parsing under jsdom; the parses beside the reading through the HTML parser.
// Run by hand after a build: node bench/import.bench.mjs (LRV_BENCH_DEALS to change the size,
// LRV_BENCH_JSDOM_DOCUMENT=0 to skip the slow parse through jsdom's HTML parser).
import { mkdtempSync, rmSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { JSDOM } from 'jsdom'
import { build } from 'vite'
import { launchBrowser, startServe } from '../e2e/harness.mjs'
import { openApp } from '../e2e/pageSteps.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dealCount = Number(process.env.LRV_BENCH_DEALS ?? 40000)

async function bundle(entry, format, outDir) {
  await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      minify: false,
      lib: { entry: join(here, entry), formats: [format], name: 'lrvBench', fileName: () => 'bench.js' },
    },
  })
  return join(outDir, 'bench.js')
}

function ms(value) {
  return value === null ? 'not run' : `${value.toFixed(0)} ms`
}

async function inChromium(serve, script) {
  const browser = await launchBrowser()
  try {
    // The page's policy admits only its own scripts; the bench adds one of its own.
    const context = await browser.newContext({ bypassCSP: true })
    const { page } = await openApp(context, serve)
    await page.addScriptTag({ path: script })
    return await page.evaluate((count) => globalThis.lrvBench.runImportBench(count), dealCount)
  } finally {
    await browser.close()
  }
}

const work = mkdtempSync(join(tmpdir(), 'lrv-bench-'))
try {
  const browserScript = await bundle('browserImport.ts', 'iife', join(work, 'browser'))
  const node = await import(pathToFileURL(await bundle('nodeImport.ts', 'es', join(work, 'node'))).href)
  const text = JSON.parse(JSON.stringify(node.benchReport(dealCount)))
  const serve = await startServe()
  let chromium, nodeStoreMs
  try {
    chromium = await inChromium(serve, browserScript)
    nodeStoreMs = await node.storeFromNode(serve.origin, serve.token, text)
  } finally {
    await serve.stop()
  }
  globalThis.DOMParser = new JSDOM('').window.DOMParser
  const jsdom = node.measureParse(text, process.env.LRV_BENCH_JSDOM_DOCUMENT !== '0')

  console.log(`report: ${chromium.deals} deals, ${(chromium.utf16Bytes / 1e6).toFixed(1)} MB as UTF-16; load average ${loadavg()[0].toFixed(1)}`)
  console.log(`Chromium  parse ${ms(chromium.parseMs)}, store ${ms(chromium.storeMs)} (${chromium.stored} deals), together ${ms(chromium.parseMs + chromium.storeMs)}`)
  console.log(`Chromium  of the store, the page's statements and their JSON ${ms(chromium.preparedMs)} (${(chromium.callBytes / 1e6).toFixed(1)} MB sent)`)
  console.log(`node      the same store sent from node over loopback ${ms(nodeStoreMs)}`)
  console.log(`Chromium  parse through its HTML parser ${ms(chromium.documentParseMs)}, same report: ${chromium.sameReport}`)
  console.log(`Chromium  hostile reports read as its HTML parser builds them: ${chromium.hostile.same} of ${chromium.hostile.count}`)
  console.log(`jsdom     parse ${ms(jsdom.parseMs)}, through jsdom's HTML parser ${ms(jsdom.documentParseMs)}, same report: ${jsdom.sameReport}`)
} finally {
  rmSync(work, { recursive: true, force: true })
}
