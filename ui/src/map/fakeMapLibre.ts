// fakeMapLibre.ts: a stand-in for MapLibre's Map in tests (jsdom has no WebGL). It records every
// call the survey map makes and lets a test fire the map's events and set what queries answer.
import type { PickedFeature } from "./interaction";

type Listener = (event?: unknown) => void;

export interface FakeMapLibre {
  options: Record<string, unknown>;
  calls: Array<[string, ...unknown[]]>;
  zoom: number;
  center: { lng: number; lat: number };
  /** What queryRenderedFeatures answers: features by layer id, topmost first. */
  rendered: Array<PickedFeature & { geometry?: { type: string; coordinates: unknown } }>;
  queries: number;
  canvasUrl: string | (() => string);
  removed: boolean;
  fire(event: string, payload?: unknown): void;
  callsOf(method: string): Array<unknown[]>;
  sourceCalls(id: string, method: string): Array<unknown[]>;
}

export const instances: FakeMapLibre[] = [];

export class Map implements FakeMapLibre {
  options: Record<string, unknown>;
  calls: Array<[string, ...unknown[]]> = [];
  zoom = 12;
  center = { lng: 37.61, lat: 55.75 };
  rendered: FakeMapLibre["rendered"] = [];
  queries = 0;
  canvasUrl: string | (() => string) = "data:image/jpeg;base64,AAAA";
  removed = false;
  private listeners = new globalThis.Map<string, Listener[]>();
  private sources = new globalThis.Map<string, object>();
  private canvas = { style: { cursor: "" }, toDataURL: () => (typeof this.canvasUrl === "function" ? this.canvasUrl() : this.canvasUrl) };
  touchZoomRotate = { disableRotation: () => this.calls.push(["disableRotation"]) };

  constructor(options: Record<string, unknown>) {
    this.options = options;
    instances.push(this);
    this.sources.set("detail", this.makeSource("detail"));
  }

  private makeSource(id: string) {
    return {
      setData: (data: unknown) => this.calls.push(["source.setData", id, data]),
      setTiles: (tiles: unknown) => this.calls.push(["source.setTiles", id, tiles]),
    };
  }

  fire(event: string, payload?: unknown): void {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  }
  callsOf(method: string): Array<unknown[]> {
    return this.calls.filter((c) => c[0] === method).map((c) => c.slice(1));
  }
  sourceCalls(id: string, method: string): Array<unknown[]> {
    return this.callsOf(`source.${method}`).filter((c) => c[0] === id).map((c) => c.slice(1));
  }

  on(event: string, listener: Listener) {
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), listener]);
    return this;
  }
  off(event: string, listener: Listener) {
    this.listeners.set(event, (this.listeners.get(event) ?? []).filter((l) => l !== listener));
    return this;
  }
  once(event: string, listener: Listener) {
    const wrapped: Listener = (payload) => {
      this.listeners.set(event, (this.listeners.get(event) ?? []).filter((l) => l !== wrapped));
      listener(payload);
    };
    return this.on(event, wrapped);
  }
  addControl(control: unknown, position: string) {
    this.calls.push(["addControl", (control as { kind: string }).kind, position]);
    return this;
  }
  addSource(id: string, spec: unknown) {
    this.calls.push(["addSource", id, spec]);
    this.sources.set(id, this.makeSource(id));
  }
  addLayer(layer: { id: string }) {
    this.calls.push(["addLayer", layer.id, layer]);
  }
  getSource(id: string) {
    return this.sources.get(id);
  }
  getStyle() {
    return { sources: { detail: { type: "vector", tiles: ["pmt://localhost/detail/{z}/{x}/{y}"] } } };
  }
  setFilter(id: string, filter: unknown) {
    this.calls.push(["setFilter", id, filter]);
  }
  setPaintProperty(id: string, name: string, value: unknown) {
    this.calls.push(["setPaintProperty", id, name, value]);
  }
  setLayoutProperty(id: string, name: string, value: unknown) {
    this.calls.push(["setLayoutProperty", id, name, value]);
  }
  fitBounds(bounds: unknown, options: unknown) {
    this.calls.push(["fitBounds", bounds, options]);
  }
  easeTo(options: unknown) {
    this.calls.push(["easeTo", options]);
  }
  flyTo(options: unknown) {
    this.calls.push(["flyTo", options]);
  }
  getZoom() {
    return this.zoom;
  }
  getCenter() {
    return this.center;
  }
  getBounds() {
    const span = 0.01;
    return {
      contains: ([lon, lat]: [number, number]) =>
        Math.abs(lon - this.center.lng) <= span && Math.abs(lat - this.center.lat) <= span,
    };
  }
  getCanvas() {
    return this.canvas;
  }
  queryRenderedFeatures(_point: unknown, options: { layers: string[] }) {
    this.queries += 1;
    return this.rendered
      .filter((f) => options.layers.includes(f.layer))
      .map((f) => ({
        layer: { id: f.layer },
        properties: f.properties,
        geometry: f.coordinates ? { type: "Point", coordinates: f.coordinates } : { type: "LineString", coordinates: [] },
      }));
  }
  // 1 px per 1e-5 degree around the centre.
  project([lon, lat]: [number, number]) {
    return { x: (lon - this.center.lng) * 1e5 + 400, y: (this.center.lat - lat) * 1e5 + 300 };
  }
  unproject([x, y]: [number, number]) {
    return { lng: (x - 400) / 1e5 + this.center.lng, lat: this.center.lat - (y - 300) / 1e5 };
  }
  resize() {
    this.calls.push(["resize"]);
  }
  remove() {
    this.removed = true;
    this.calls.push(["remove"]);
  }
}

export class NavigationControl {
  kind = "navigation";
  constructor(public options: unknown) {}
}

export class ScaleControl {
  kind = "scale";
  constructor(public options: unknown) {}
}

export const setWorkerUrl = () => {};
