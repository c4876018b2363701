// Tells a MetaTrader 4 report from a MetaTrader 5 one by its text.

const DIRECTION_WORDS = ['Direction', 'Dire', 'Richtung', 'Richting', 'Yön', 'Направление', 'Irány'].map((w) =>
  w.toLowerCase(),
)

export function isMt4Report(text: string): boolean {
  const lower = text.toLowerCase()
  if (DIRECTION_WORDS.some((word) => lower.includes(`>${word}`))) return false
  return lower.includes('bgcolor="#c0c0c0"') || text.includes('<td>#</td>')
}
