// By hand only: `npm run bench`, which builds the stores as the client ships
// them (NODE_ENV=production). The growth runs time each path at three sizes
// and print how the cost grows; nothing here is timed in the tests.
import base from './vite.config';

export default { ...base, test: { ...base.test, include: ['bench/**/*.growth.ts'], testTimeout: 600_000 } };
