// Content of a new local backend database: a few published posts, two drafts and some updates.
import type { SeedContent } from "./store";

export const SEED: SeedContent = {
  posts: [
    {
      title: "Welcome to the VESKA Centre",
      content: "Practise a little every day: ten minutes of flash numbers beat an hour once a week.\n\nSee you in class!",
      status: "Published",
      createdAt: "2026-11-02T09:00:00.000Z",
    },
    {
      title: "Winter competition results",
      content: "Congratulations to every student who took part.\nThe full results hang on the notice board.",
      status: "Published",
      createdAt: "2026-12-01T15:30:00.000Z",
    },
    {
      title: "Holiday practice plan",
      content: "A plan for the holidays: listening drills on Mondays, flash anzan on Thursdays.",
      status: "Draft",
      createdAt: "2026-12-10T08:15:00.000Z",
    },
    {
      title: "Spring term timetable",
      content: "New class times for the spring term. (Not final yet.)",
      status: "Draft",
      createdAt: "2026-12-12T11:45:00.000Z",
    },
  ],
  notifications: [
    {
      title: "Centre closed on Friday",
      body: "The centre is closed this Friday for maintenance.\nClasses move to Saturday morning.",
      createdAt: "2026-11-20T07:30:00.000Z",
    },
    {
      title: "New listening drills",
      body: "The listening exercises now go up to four-digit numbers. Give them a try!",
      createdAt: "2026-12-05T12:00:00.000Z",
    },
    {
      title: "Parent evening",
      body: "Parents are welcome on 18 December at 18:00 to see what the students have learnt.",
      createdAt: "2026-12-14T16:00:00.000Z",
    },
  ],
};
