// PhotoArrow.tsx: the arrow over the panel's photo; a disabled arrow is invisible.
export interface PhotoArrowProps {
  side: "left" | "right";
  onClick: () => void;
  disabled: boolean;
}

export function PhotoArrow({ side, onClick, disabled }: PhotoArrowProps) {
  const left = side === "left";
  return (
    <button
      type="button"
      title={left ? "Предыдущий снимок (←)" : "Следующий снимок (→)"}
      disabled={disabled}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
      className={`absolute top-1/2 flex h-8 w-8 -translate-y-1/2 items-center justify-center rounded-full bg-ink/60 text-lg text-white hover:bg-ink/80 disabled:invisible ${left ? "left-1" : "right-1"}`}
    >
      {left ? "‹" : "›"}
    </button>
  );
}
