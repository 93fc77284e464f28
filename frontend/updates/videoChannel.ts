// The centre's video channel, fixed when the front end is built.
export const VIDEO_CHANNEL_URL: string = __QUORIVO_SETTINGS__.videoChannelUrl;
