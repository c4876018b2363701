// The page's rooms, top down: a room imports only from rooms on the floors below it.
const floors = [
  ['app'],
  ['lists', 'dashboard', 'optimizer', 'tester', 'history', 'settings'],
  ['analysis'],
  ['charts'],
  ['terminal'],
  ['instruments'],
  ['cloud', 'updates'],
  ['db'],
  ['reports', 'stats'],
  ['kit'],
  ['host', 'i18n'],
]

const rooms = (list) => `^src/(${list.join('|')})/`

module.exports = {
  forbidden: floors.slice(1).map((floor, index) => ({
    name: `${floor.join('-')}-imports-upward`,
    comment: `${floor.join(', ')} may use only the rooms below: nothing from ${floors
      .slice(0, index + 1)
      .flat()
      .join(', ')}`,
    severity: 'error',
    from: { path: rooms(floor) },
    to: { path: rooms(floors.slice(0, index + 1).flat()) },
  })),
  options: {
    doNotFollow: { path: 'node_modules' },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    enhancedResolveOptions: { extensions: ['.ts', '.vue', '.js'] },
  },
}
