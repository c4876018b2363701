// Checks that every page room imports only from the rooms below it (.dependency-cruiser.cjs) and
// names each upward import by its file and line.
import { spawnSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const cruiser = join(here, 'node_modules', '.bin', 'depcruise')
const run = spawnSync(cruiser, ['src', '--config', '.dependency-cruiser.cjs', '--output-type', 'json'], {
  cwd: here,
  encoding: 'utf8',
  maxBuffer: 256 * 1024 * 1024,
})
if (!run.stdout) {
  process.stderr.write(run.stderr || `dependency-cruiser ended with ${run.status}\n`)
  process.exit(2)
}
const { summary } = JSON.parse(run.stdout)

function lineOf(file, specifier) {
  const lines = readFileSync(join(here, file), 'utf8').split('\n')
  const at = lines.findIndex((line) => line.includes(`'${specifier}'`) || line.includes(`"${specifier}"`))
  return at + 1
}

for (const v of summary.violations) {
  console.error(`${v.from}:${lineOf(v.from, v.unresolvedTo)}: ${v.rule.name}: imports ${v.to}`)
}
console.log(`layout: ${summary.totalCruised} modules, ${summary.violations.length} upward imports`)
process.exit(summary.violations.length ? 1 : 0)
