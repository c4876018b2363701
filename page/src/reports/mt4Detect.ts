// Tells a MetaTrader 4 report from a MetaTrader 5 one by the head of its text.

const DIRECTION_WORDS = ['Direction', 'Dire', 'Richtung', 'Richting', 'Yön', 'Направление', 'Irány'].map((w) =>
  w.toLowerCase(),
)

// The characters read: a MetaTrader 4 report's orders table, with its markers, follows the
// settings and the summary within the first few thousand characters.
export const MT4_HEAD_CHARS = 256 * 1024

export function isMt4Report(text: string): boolean {
  const head = text.length > MT4_HEAD_CHARS ? text.slice(0, MT4_HEAD_CHARS) : text
  const lower = head.toLowerCase()
  if (DIRECTION_WORDS.some((word) => lower.includes(`>${word}`))) return false
  return lower.includes('bgcolor="#c0c0c0"') || head.includes('<td>#</td>')
}
