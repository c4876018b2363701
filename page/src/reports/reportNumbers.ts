// Numbers as the tester prints them: only digits, full stops and hyphen-minus count; commas are thousands separators.

const NUMBER_START = /^-?(?:\d+(?:\.\d*)?|\.\d+)/

export function parseReportNumber(text: string): number {
  const kept = text.trim().replace(/[^0-9.-]/g, '')
  if (kept === '' || kept === '-' || kept === '.') return 0
  const match = NUMBER_START.exec(kept)
  if (!match) return 0
  const value = Number(match[0])
  return Number.isFinite(value) ? value + 0 : 0
}

export function parseReportInteger(text: string): number {
  return Math.trunc(parseReportNumber(text)) + 0
}
