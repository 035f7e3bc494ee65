// Tests meet the client's screens declared, as the running client does from
// its shell.
import './src/lib/shell/screens';
