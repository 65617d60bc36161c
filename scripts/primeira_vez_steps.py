# scripts/primeira-vez's checks, on the program that the clone's scripts/run builds and starts: the login window
# on the accessibility bus, then the reference tables in the company database; the program is ended after.
import os
import sys
import time

from day_driver import Banco, Falha, Programa, captura

tmp = os.environ["VELMORA_DAY_DIR"]
home = os.environ["VELMORA_HOME"]
run = int(os.environ["VELMORA_PRIMEIRA_VEZ_PID"])
# scripts/run compiles the program first: on a cold compiler cache that is most of the bound.
LIMITE_S = 3600
MINIMOS = (("cidades", 5570), ("ncm", 10000), ("paises", 200), ("cfops", 500))


def rodando():
    try:
        os.kill(run, 0)
    except ProcessLookupError:
        return False
    # A child that ended and was not yet reaped still answers the signal.
    with open(f"/proc/{run}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] != "Z"


def esperar_login(p):
    fim = time.monotonic() + LIMITE_S
    while time.monotonic() < fim:
        if p.existe("text", "Login:"):
            return
        if not rodando():
            raise Falha("scripts/run terminou antes da janela de login")
        time.sleep(0.5)
    raise Falha(f"a janela de login não apareceu em {LIMITE_S}s")


def main():
    p = Programa()
    try:
        esperar_login(p)
        captura(os.path.join(tmp, "login.png"))
        env = {}
        with open(os.path.join(home, "mariadb", "env")) as f:
            for linha in f:
                nome, _, valor = linha.strip().partition("=")
                env[nome] = valor.strip("'\"")
        db = Banco(env["VELMORA_DB_SOCKET"], env["VELMORA_DB_USER"], env["VELMORA_DB_PASSWORD_FILE"])
        faltam = []
        for tabela, minimo in MINIMOS:
            n = db.numero(f"SELECT COUNT(*) FROM {tabela}")
            print(f"{tabela}: {n:.0f}", flush=True)
            if n < minimo:
                faltam.append(f"{tabela} tem {n:.0f} linhas (mínimo {minimo})")
        if faltam:
            raise Falha("; ".join(faltam))
        if p.existe(None, None, contem="As tabelas de referência"):
            raise Falha("o programa avisa que as tabelas de referência não foram carregadas")
    except Falha as e:
        captura(os.path.join(tmp, "falha.png"))
        print(f"FALHOU: {e}", flush=True)
        print(f"--- scripts/run ({tmp}/run.log):", flush=True)
        with open(os.path.join(tmp, "run.log"), errors="replace") as f:
            print("".join(f.readlines()[-40:]), flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
