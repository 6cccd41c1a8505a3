// The drop-down choice used in place of the browser's own select element: a combo button
// with a floating list placed by placeFlyout in a layer above the page, type-ahead on the
// button, and the usual keys. Choosing closes the list and gives the focus back to the button.

import { Check, ChevronDown } from 'lucide-react';
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import {
  findByPrefix,
  PAGE_STEP,
  placeFlyout,
  TYPE_AHEAD_MS,
  wantedFlyoutHeight,
  type FlyoutPlace,
  type SelectOption,
} from './select';
import './select.css';

export interface SelectControlProps<T> {
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
  title?: string;
  className?: string;
  style?: CSSProperties;
  /** "md" 30 px high (the default), "sm" 26 px with a smaller font. */
  size?: 'md' | 'sm';
  placeholder?: string;
}

/** Closes the list on a press outside the control and the list, a window resize and a scroll outside the list. */
function useCloseOutside(open: boolean, parts: () => (HTMLElement | null)[], close: () => void) {
  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && parts().some((el) => el !== null && el.contains(target));
    const onPress = (e: MouseEvent) => {
      if (!inside(e.target)) close();
    };
    const onScroll = (e: Event) => {
      if (!inside(e.target)) close();
    };
    window.addEventListener('mousedown', onPress, true);
    window.addEventListener('resize', close);
    window.addEventListener('scroll', onScroll, true);
    return () => {
      window.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('scroll', onScroll, true);
    };
  }, [open, parts, close]);
}

export function SelectControl<T>({
  value,
  options,
  onChange,
  title,
  className,
  style,
  size = 'md',
  placeholder = 'Choose…',
}: SelectControlProps<T>) {
  const id = useId();
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<FlyoutPlace | null>(null);
  const [highlighted, setHighlighted] = useState(-1);
  const typeAhead = useRef({ text: '', at: 0 });
  const open = place !== null;
  const selectedIndex = options.findIndex((o) => Object.is(o.value, value));
  const selected = selectedIndex >= 0 ? options[selectedIndex] : null;

  const close = useRef(() => setPlace(null)).current;
  const parts = useRef(() => [buttonRef.current, listRef.current]).current;
  useCloseOutside(open, parts, close);

  useLayoutEffect(() => {
    if (!open || highlighted < 0) return;
    listRef.current?.querySelector(`[data-index="${highlighted}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [open, highlighted]);

  const openList = () => {
    const box = buttonRef.current?.getBoundingClientRect();
    if (!box) return;
    setPlace(placeFlyout(box, wantedFlyoutHeight(options), window.innerWidth, window.innerHeight));
    setHighlighted(selectedIndex >= 0 ? selectedIndex : options.length > 0 ? 0 : -1);
    typeAhead.current = { text: '', at: 0 };
  };

  const choose = (index: number) => {
    const option = options[index];
    if (!option || option.disabled) return;
    onChange(option.value);
    setPlace(null);
    buttonRef.current?.focus();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    const printable = e.key.length === 1 && e.key !== ' ' && !e.ctrlKey && !e.altKey && !e.metaKey;
    if (printable) {
      const now = Date.now();
      const state = typeAhead.current;
      state.text = now - state.at < TYPE_AHEAD_MS ? state.text + e.key : e.key;
      state.at = now;
      const found = findByPrefix(options, state.text, open ? highlighted : Math.max(highlighted, selectedIndex));
      e.preventDefault();
      e.stopPropagation();
      if (found < 0) return;
      setHighlighted(found);
      if (!open && !options[found].disabled) onChange(options[found].value);
      return;
    }
    const last = options.length - 1;
    const move = (to: number) => setHighlighted(Math.max(0, Math.min(last, to)));
    let handled = true;
    if (!open) {
      if (['ArrowDown', 'ArrowUp', 'Enter', ' '].includes(e.key)) openList();
      else handled = false;
    } else if (e.key === 'Tab') {
      setPlace(null);
      handled = false;
    } else if (e.key === 'Escape') setPlace(null);
    else if (e.key === 'ArrowDown') move(highlighted + 1);
    else if (e.key === 'ArrowUp') move(highlighted - 1);
    else if (e.key === 'PageDown') move(highlighted + PAGE_STEP);
    else if (e.key === 'PageUp') move(highlighted - PAGE_STEP);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(last);
    else if (e.key === 'Enter' || e.key === ' ') choose(highlighted);
    else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  const listId = `${id}-list`;
  const optionId = (i: number) => `${id}-opt-${i}`;
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        role="combobox"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open && highlighted >= 0 ? optionId(highlighted) : undefined}
        className={`select-control select-${size}${className ? ` ${className}` : ''}`}
        style={style}
        title={title ?? selected?.label}
        onClick={() => (open ? setPlace(null) : openList())}
        onKeyDown={onKeyDown}
        onBlur={(e) => {
          const to = e.relatedTarget;
          if (!(to instanceof Node) || !listRef.current?.contains(to)) setPlace(null);
        }}
      >
        <span className={selected ? 'select-label' : 'select-label select-placeholder'}>
          {selected ? selected.label : placeholder}
        </span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {place &&
        createPortal(
          <div
            ref={listRef}
            id={listId}
            role="listbox"
            className={`select-flyout select-${size}${place.up ? ' up' : ''}`}
            style={{ left: place.left, top: place.top, minWidth: place.minWidth, maxHeight: place.maxHeight }}
            // The focus stays on the button, whose keys drive the list.
            onMouseDown={(e) => e.preventDefault()}
          >
            {options.map((o, i) => (
              <SelectRow
                key={i}
                option={o}
                index={i}
                id={optionId(i)}
                heading={o.group && o.group !== options[i - 1]?.group ? o.group : null}
                selected={i === selectedIndex}
                highlighted={i === highlighted}
                onHover={() => setHighlighted(i)}
                onChoose={() => choose(i)}
              />
            ))}
          </div>,
          document.body,
        )}
    </>
  );
}

function SelectRow<T>(props: {
  option: SelectOption<T>;
  index: number;
  id: string;
  heading: string | null;
  selected: boolean;
  highlighted: boolean;
  onHover: () => void;
  onChoose: () => void;
}) {
  const { option, heading } = props;
  const disabled = !!option.disabled;
  const classes = ['select-option', props.highlighted && 'highlighted', props.selected && 'selected', disabled && 'disabled'];
  return (
    <>
      {heading && <div className="select-group">{heading}</div>}
      <div
        id={props.id}
        role="option"
        data-index={props.index}
        aria-selected={props.selected}
        aria-disabled={disabled}
        className={classes.filter(Boolean).join(' ')}
        title={typeof option.disabled === 'string' ? option.disabled : option.hint}
        onMouseEnter={props.onHover}
        onClick={props.onChoose}
      >
        <span className="select-check">{props.selected && <Check size={14} aria-hidden="true" />}</span>
        <span className="select-option-label">{option.label}</span>
        {option.hint && <span className="select-hint">{option.hint}</span>}
      </div>
    </>
  );
}
