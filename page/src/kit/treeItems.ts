// The tree picker's content as plain data: the folder tree built from the items' parts, the rows it
// shows with some folders open, the flat search results, and where the drop-down opens.

export interface TreeItem {
  // what choosing the entry selects
  id: string
  label: string
  // folder names from the top down, the last one being the entry itself
  parts: string[]
}

// An entry shown above the tree, such as "the terminal's own account" with an empty id.
export interface TreeTopOption {
  id: string
  label: string
}

export interface TreeFolder {
  kind: 'folder'
  name: string
  // the parts up to this folder joined with "\"
  path: string
  children: TreeNode[]
}

export interface TreeLeaf {
  kind: 'leaf'
  name: string
  path: string
  item: TreeItem
}

export type TreeNode = TreeFolder | TreeLeaf

export interface TreeRow {
  node: TreeNode
  depth: number
  // left padding in pixels
  indent: number
  open: boolean
}

function byName(a: TreeNode, b: TreeNode): number {
  if (a.kind !== b.kind) return a.kind === 'folder' ? -1 : 1
  return a.name.toLowerCase().localeCompare(b.name.toLowerCase())
}

function sortLevel(level: TreeNode[]): TreeNode[] {
  level.sort(byName)
  for (const node of level) if (node.kind === 'folder') sortLevel(node.children)
  return level
}

// A folder and a leaf of one name stand side by side; the first item on a leaf's path keeps it.
export function buildTree(items: readonly TreeItem[]): TreeNode[] {
  const root: TreeNode[] = []
  for (const item of items) {
    let level = root
    item.parts.forEach((name, index) => {
      const path = item.parts.slice(0, index + 1).join('\\')
      if (index < item.parts.length - 1) {
        let folder = level.find((n): n is TreeFolder => n.kind === 'folder' && n.name === name)
        if (!folder) {
          folder = { kind: 'folder', name, path, children: [] }
          level.push(folder)
        }
        level = folder.children
      } else if (!level.some((n) => n.kind === 'leaf' && n.name === name)) {
        level.push({ kind: 'leaf', name, path, item })
      }
    })
  }
  return sortLevel(root)
}

// Depth first; the children of a folder show only while its path is open.
export function treeRows(nodes: readonly TreeNode[], open: ReadonlySet<string>, depth = 0): TreeRow[] {
  const rows: TreeRow[] = []
  for (const node of nodes) {
    const isOpen = node.kind === 'folder' && open.has(node.path)
    rows.push({ node, depth, indent: 10 + 16 * depth, open: isOpen })
    if (node.kind === 'folder' && isOpen) rows.push(...treeRows(node.children, open, depth + 1))
  }
  return rows
}

// Null while the search is blank (the tree shows); else the items whose label or id holds it.
export function searchResults(items: readonly TreeItem[], search: string): TreeItem[] | null {
  const needle = search.trim().toLowerCase()
  if (!needle) return null
  return items.filter((i) => i.label.toLowerCase().includes(needle) || i.id.toLowerCase().includes(needle))
}

export interface DropPlacement {
  upward: boolean
  maxHeight: number
  left: number
  width: number
  // the drop-down's top edge (downward) or its bottom edge's distance from the window bottom (upward)
  top: number | null
  bottom: number | null
}

export interface ButtonBox {
  top: number
  bottom: number
  left: number
  width: number
}

// Opens toward the larger room, 4 px from the button, between 140 and 320 px high.
export function dropPlacement(box: ButtonBox, windowHeight: number): DropPlacement {
  const below = windowHeight - box.bottom - 12
  const above = box.top - 12
  const upward = above > below
  const maxHeight = Math.min(320, Math.max(140, Math.floor(Math.max(above, below))))
  return {
    upward,
    maxHeight,
    left: box.left,
    width: box.width,
    top: upward ? null : box.bottom + 4,
    bottom: upward ? windowHeight - box.top + 4 : null,
  }
}

// One row of the open drop-down as it is drawn and as the keyboard walks it: an entry to choose
// (a search result, the top option or a leaf) or a folder to open and close.
export interface PickerOption {
  key: string
  kind: 'result' | 'top' | 'folder' | 'leaf'
  // the id chosen by it; for a folder, its path
  id: string
  label: string
  indent: number
  open: boolean
}

// The search results while there are any search text, else the top option and the tree's rows.
export function pickerOptions(
  results: readonly TreeItem[] | null,
  topOption: TreeTopOption | undefined,
  rows: readonly TreeRow[],
): PickerOption[] {
  if (results) return results.map((i) => ({ key: `r:${i.id}`, kind: 'result', id: i.id, label: i.label, indent: 10, open: false }))
  const options: PickerOption[] = []
  if (topOption) options.push({ key: 'top', kind: 'top', id: topOption.id, label: topOption.label, indent: 10, open: false })
  for (const row of rows) {
    const node = row.node
    if (node.kind === 'folder')
      options.push({ key: `f:${node.path}`, kind: 'folder', id: node.path, label: node.name, indent: row.indent, open: row.open })
    else options.push({ key: `l:${node.path}`, kind: 'leaf', id: node.item.id, label: node.item.label, indent: row.indent, open: false })
  }
  return options
}

// The active row after ArrowDown, ArrowUp, PageDown, PageUp among `count` rows (-1: none yet),
// stopping at the ends; null for any other key.
export function movedOption(key: string, active: number, count: number): number | null {
  if (count === 0) return null
  const last = count - 1
  switch (key) {
    case 'ArrowDown':
      return Math.min(last, active + 1)
    case 'ArrowUp':
      return active < 0 ? last : Math.max(0, active - 1)
    case 'PageDown':
      return Math.min(last, Math.max(0, active) + 10)
    case 'PageUp':
      return Math.max(0, active - 10)
    default:
      return null
  }
}
