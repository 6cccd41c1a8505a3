// The repeat count of a run, shared by the Scripts run bar and the selected macro's play
// buttons: a number field of 1 to 100,000 whose text is put right when it loses focus, so
// that what it shows is the count the buttons beside it use.

import { useState } from 'react';
import { clampTimes, MAX_TIMES } from './run';
import './times.css';

export type RepeatTimes = {
  /** What the field shows, as typed. */
  text: string;
  setText: (text: string) => void;
  /** The count the text stands for, 1 to 100,000. */
  times: number;
};

/** The field's state, starting at 1. */
export function useRepeatTimes(): RepeatTimes {
  const [text, setText] = useState('1');
  return { text, setText, times: clampTimes(text) };
}

/** The field; `label` names it for the screen reader and its tooltip. */
export function TimesField({ repeat, label }: { repeat: RepeatTimes; label: string }) {
  return (
    <input
      className="times-field"
      type="number"
      min={1}
      max={MAX_TIMES}
      aria-label={label}
      title={label}
      value={repeat.text}
      onChange={(e) => repeat.setText(e.target.value)}
      onBlur={() => repeat.setText(String(repeat.times))}
    />
  );
}
