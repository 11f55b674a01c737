// main.tsx: the page's entry: the style sheet, MapLibre's worker, and the frame in #root.
import { createRoot } from "react-dom/client";
import "./app.css";
import { App } from "./frame/App";
import { setEmbeddedMapWorker } from "./map/worker";

setEmbeddedMapWorker();
createRoot(document.getElementById("root")!).render(<App />);
