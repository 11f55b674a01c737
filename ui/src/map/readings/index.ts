// The survey's readings on the map: typed arrays built once per analysis, the custom layer that
// draws them, and the picks of the reading under the pointer.
export { buildReadingBuffers, buildReadingBuffersInSlices, type ReadingBuffers } from "./buffers";
export { ReadingLayer, restoreAfterContextLoss, type ReadingView } from "./layer";
export { ReadingPicker } from "./pick";
