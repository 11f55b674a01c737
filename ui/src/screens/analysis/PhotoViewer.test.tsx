import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { PlacedPhoto } from "../../records";
import { PhotoViewer } from "./PhotoViewer";

const photo = (name: string, k: number): PlacedPhoto => ({
  file_name: name,
  time: new Date(Date.UTC(2024, 2, 7, 7, 0, k)).toISOString(),
  flight: 0,
  seq: k,
  lat: 55.75,
  lon: 37.61,
});
const photos = [photo("a.jpg", 1), photo("b.jpg", 2), photo("c.jpg", 3)];

function renderViewer(index: number) {
  const onIndex = vi.fn();
  const onClose = vi.fn();
  render(<PhotoViewer photos={photos} index={index} url={(n) => `photo://localhost/${n}`} tz={180} onIndex={onIndex} onClose={onClose} />);
  return { onIndex, onClose };
}

describe("PhotoViewer", () => {
  it("titles the photo, places it and steps with the buttons and the arrow keys", () => {
    const { onIndex } = renderViewer(1);
    expect(screen.getByText("b.jpg · 10:00:02")).toBeTruthy();
    expect(screen.getByText("55.750000, 37.610000 · 2 из 3")).toBeTruthy();
    fireEvent.click(screen.getByText("Следующий →"));
    expect(onIndex).toHaveBeenLastCalledWith(2);
    act(() => void fireEvent.keyDown(window, { key: "ArrowLeft" }));
    expect(onIndex).toHaveBeenLastCalledWith(0);
  });

  it("stops at the ends and closes on Escape", () => {
    const { onIndex, onClose } = renderViewer(2);
    expect(screen.getByText("Следующий →")).toHaveProperty("disabled", true);
    act(() => void fireEvent.keyDown(window, { key: "ArrowRight" }));
    expect(onIndex).not.toHaveBeenCalled();
    act(() => void fireEvent.keyDown(window, { key: "Escape" }));
    expect(onClose).toHaveBeenCalled();
  });
});
