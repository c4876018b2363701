// The groups and rows the instrument table shows for a group filter and a search text.
import { instrumentsByGroup, type InstrumentGroupItems } from '../instruments/instrumentCatalog'

// A stored filter that names no listed group (bonds has no instrument) shows every group.
export function groupFilterOrAll(stored: string): string {
  return instrumentsByGroup().some((g) => g.group === stored) ? stored : 'all'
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
