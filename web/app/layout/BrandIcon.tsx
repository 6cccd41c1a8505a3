// The product icon, served beside the page as "ombrix.svg" (relative: the browser mode
// serves the page below its run's own prefix): large on the welcome page, small in the
// title bar's brand button.

const ICON = `${import.meta.env.BASE_URL}ombrix.svg`;

export function BrandIcon({ size = 18 }: { size?: number }) {
  return (
    <img
      className="brand-icon"
      src={ICON}
      width={size}
      height={size}
      alt=""
      aria-hidden="true"
      draggable={false}
    />
  );
}
