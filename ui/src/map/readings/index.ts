// The survey's readings on the map: typed arrays built once per analysis, the custom layer that
// draws them, and the picks of the reading under the pointer.
export { buildReadingBuffers, buildReadingBuffersInSlices, type ReadingBuffers } from "./buffers";
export { READING_LAYER_ID, ReadingLayer, restoreAfterContextLoss, type ReadingView } from "./layer";
export { HEAT_PICK_PX, ReadingPicker, type PickedReading } from "./pick";
