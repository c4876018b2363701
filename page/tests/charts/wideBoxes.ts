// Boxes as wide as a window, so that plots measured in a test have room.
Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 800 })
