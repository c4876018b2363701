// Figure labels of MetaTrader 4 reports in other languages, each with the English label it stands for.

const TRANSLATIONS: [string, string[]][] = [
  ['Initial deposit', ['Depósito inicial', 'Einlage', 'Начальный депозит']],
  ['Total net profit', ['Lucro líquido total', 'Beneficio neto total', 'Gesamter Nettogewinn', 'Чистая прибыль']],
  ['Gross profit', ['Lucro bruto', 'Beneficio bruto', 'Bruttogewinn', 'Валовая прибыль']],
  ['Gross loss', ['Perda bruta', 'Pérdidas brutas', 'Bruttoverlust', 'Валовой убыток']],
  ['Profit factor', ['Fator de lucro', 'Factor de beneficio', 'Gewinnfaktor', 'Прибыльность']],
  ['Expected payoff', ['Retorno esperado', 'Pago esperado', 'Erwarteter Gewinn', 'Матожидание выигрыша']],
  ['Absolute drawdown', ['Rebaixamento absoluto', 'Reducción absoluta', 'Absoluter Drawdown', 'Абсолютная просадка']],
  ['Maximal drawdown', ['Rebaixamento máximo', 'Reducción máxima', 'Maximaler Drawdown', 'Максимальная просадка']],
  ['Relative drawdown', ['Rebaixamento relativo', 'Reducción relativa', 'Relativer Drawdown', 'Относительная просадка']],
  ['Total trades', ['Total de negociações', 'Total de operaciones', 'Trades insgesamt', 'Всего сделок']],
  ['Short positions (won %)', ['Posições vendidas (% e ganhos)']],
  ['Long positions (won %)', ['Posições compradas (% de ganhos)']],
  ['Profit trades (% of total)', ['Negociações com lucro (% of total)', 'Negociações com lucro (% do total)']],
  ['Loss trades (% of total)', ['Negociações com perda (% of total)', 'Negociações com perda (% do total)']],
  ['Modelling quality', ['Qualidade da modelagem', 'Calidad del modelado', 'Modellierungsqualität', 'Качество моделирования']],
]

export const mt4LabelTranslations: ReadonlyMap<string, string> = new Map(
  TRANSLATIONS.flatMap(([english, others]) => others.map((other): [string, string] => [other, english])),
)

export function translateMt4Label(text: string): string {
  const trimmed = text.trim()
  return mt4LabelTranslations.get(trimmed) ?? trimmed
}
