// What the session runner hands to the session store, and the stored session as read back.
import type {
  PracticeLevel,
  PracticeMode,
  PracticeSettings,
  PracticeSpeed,
  PracticeType,
  Question,
} from "@/practice/types";

/** One answered question. */
export interface PracticeResult {
  question: Question;
  userAnswer: number;
  /** The sum of the question's numbers. */
  correctAnswer: number;
  correct: boolean;
  /** 1-based curriculum round; 1 in Custom sessions. */
  round: number;
}

/** A run that has ended, as the runner hands it over. */
export interface FinishedSession {
  settings: PracticeSettings;
  /** In answer order; empty when the run ended before any answer. */
  results: PracticeResult[];
  /** Questions in the set, answered or not. */
  total: number;
  /** Milliseconds since the Unix epoch. */
  startedAt: number;
  finishedAt: number;
  /** finishedAt minus startedAt, countdown included. */
  durationMs: number;
  endedEarly: boolean;
}

export interface AnswerRecord {
  id: number;
  sessionId: number;
  questionIndex: number;
  round: number;
  question: Question;
  userAnswer: number;
  correctAnswer: number;
  correct: boolean;
}

export interface SessionRecord {
  id: number;
  startedAt: number;
  finishedAt: number;
  durationMs: number;
  practiceType: PracticeType;
  mode: PracticeMode;
  /** null for Custom sessions. */
  level: PracticeLevel | null;
  speed: PracticeSpeed;
  numQuestions: number;
  total: number;
  answered: number;
  correct: number;
  missed: number;
  remaining: number;
  /** Whole percent. */
  accuracy: number;
  endedEarly: boolean;
  settings: PracticeSettings;
  answers: AnswerRecord[];
}
