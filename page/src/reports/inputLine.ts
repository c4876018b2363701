// One "name=value" line of expert inputs.
import { putText } from './reportText'

export function parseInputLine(line: string, inputs: Record<string, string>): void {
  const eq = line.indexOf('=')
  if (eq < 1) return
  const rawName = line.slice(0, eq)
  if (rawName.includes('<')) return
  const name = rawName.trim()
  if (!/[A-Za-z0-9_]/.test(name)) return
  putText(inputs, name, line.slice(eq + 1).trim())
}
