import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // the smallest font subsets travel inside the style sheet
    assetsInlineLimit: 4096,
    modulePreload: { polyfill: false },
    // a loaded machine makes the plugins slow, and the bundler's note of it reads like a fault
    rolldownOptions: { checks: { bundlerTimings: false } },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts'],
    setupFiles: ['tests/support/setupWorker.ts', 'tests/support/boundedWaits.ts'],
    // mounting the whole frame transforms most of the page on first use
    testTimeout: 20000,
  },
})
