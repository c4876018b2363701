// The groups and rows the instrument table shows for a group filter and a search text.
import { instrumentGroupOrder, instrumentsByGroup, type InstrumentGroupItems } from './instrumentCatalog'

// A stored filter that names no group shows every group.
export function groupFilterOrAll(stored: string): string {
  return instrumentGroupOrder.some((g) => g === stored) ? stored : 'all'
}

export function visibleGroups(groupFilter: string, search: string): InstrumentGroupItems[] {
  const filter = groupFilterOrAll(groupFilter)
  const needle = search.trim().toLowerCase()
  return instrumentsByGroup()
    .filter((g) => filter === 'all' || g.group === filter)
    .map((g) => ({
      group: g.group,
      items: g.items.filter(
        (i) => !needle || i.duka.toLowerCase().includes(needle) || i.name.toLowerCase().includes(needle),
      ),
    }))
    .filter((g) => g.items.length > 0)
}
