// The product icon, served at "/ombrix.svg": large on the welcome page, small in the
// title bar's brand button.

export function BrandIcon({ size = 18 }: { size?: number }) {
  return (
    <img
      className="brand-icon"
      src="/ombrix.svg"
      width={size}
      height={size}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}
