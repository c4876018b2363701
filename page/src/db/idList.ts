// Numbered placeholders for an id list: "$1,$2,$3", or from another first number.
export function placeholderList(count: number, first = 1): string {
  return Array.from({ length: count }, (_, i) => `$${first + i}`).join(',')
}
