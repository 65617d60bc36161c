# The smoke test's steps, run by scripts/smoke: the day's first and last (the first start on an empty folder and
# database with the login and the change of the initial password; the backup and the exit through the menu), on
# the same driver and with the same bounded waits on the program's state.
import sys

import day_steps

if __name__ == "__main__":
    sys.exit(day_steps.main([p for p in day_steps.PASSOS
                             if p[1] in (day_steps.inicio_login_senha, day_steps.backup_e_saida)]))
