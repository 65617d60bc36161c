# What every step of the day shares: the day's folder, the program being driven, the database, screenshots and the
# waits and checks. The step modules (day_steps.py and the day_*.py beside it) import it.
import datetime
import os
import subprocess
import time

from day_driver import Banco, Falha, Pausa, Programa, ate, captura, senha_do_dia

tmp = os.environ["VELMORA_DAY_DIR"]
home = os.path.join(tmp, "home")
shots = os.path.join(tmp, "telas")
bin_ = os.environ["VELMORA_DAY_BIN"]
log = os.path.join(tmp, "program.log")
docs = os.environ.get("VELMORA_DAY_DOCS", "")  # where the guide's pictures go, when asked for
os.makedirs(shots, exist_ok=True)

db = Banco(os.environ["VELMORA_DB_SOCKET"], os.environ["VELMORA_DB_USER"], os.environ["VELMORA_DB_PASSWORD_FILE"])
p = Programa()
SENHA_NOVA = "Loja#2026"
CNPJ = "11.222.333/0001-81"
IMPRESSORA = os.path.join(tmp, "impressora.txt")
# The shop is in São Paulo: the program's clock runs there (UTC-3, no summer time since 2019) whatever zone the
# computer keeps, so the day's dates are of that clock too.
FUSO_DA_LOJA = datetime.timezone(datetime.timedelta(hours=-3))


def hoje_da_loja():
    """The date and time on the shop's clock."""
    return datetime.datetime.now(FUSO_DA_LOJA)


# The folders of the sent notes and of SEFAZ's answers that the settings step types in.
ENVIADAS = os.path.join(tmp, "nfe", "enviadas")
RETORNO = os.path.join(tmp, "nfe", "retorno")


class _Estado:
    proc = None  # the running program (subprocess.Popen), once the first step started it
    ultima_tela = None


estado = _Estado()


def tela(nome):
    f = captura(os.path.join(shots, nome + ".png"))
    if f:
        estado.ultima_tela = f
        if docs and not nome.startswith("passo-"):
            subprocess.run(["cp", f, os.path.join(docs, nome + ".png")], check=False)
    return f


def esperar(segundos, oque, cond):
    fim = time.monotonic() + segundos
    pausa = Pausa()
    while True:
        try:
            if cond():
                return
        except Falha:
            pass
        proc = estado.proc
        if proc is not None and proc.poll() is not None:
            raise Falha(f"o programa terminou (código {proc.returncode}) esperando: {oque}")
        if time.monotonic() > fim:
            raise Falha(f"não em {segundos}s: {oque}")
        pausa()


def conferir(cond, texto):
    if not cond:
        raise Falha(texto)


def caminho_no_dialogo(titulo, caminho):
    """A file dialog: the path typed into its name field, then Return."""
    d = p.janela(titulo)
    campo = p.todos(d, "text")
    if campo:
        p.preencher(campo[-1], caminho)
    else:
        p.teclas("ctrl+a")
        p.digitar(caminho)
    p.teclas("Return")
    return d


def escolher_pasta(titulo, pasta):
    """The folder dialog: the path typed, then accepted (by its button if Return only went into the folder)."""
    d = caminho_no_dialogo(titulo, pasta)
    # Return accepts the folder (the dialog closes) or goes into it (the name field empties).
    ate(lambda: not p.existe(None, titulo) or not any(p.texto(c) for c in p.todos(d, "text")), 10)
    if p.existe(None, titulo):
        for b in p.todos(d, "push button"):
            if any(t in b.get_name() for t in ("Choose", "Escolher", "Open", "Abrir")):
                p.clicar(b)
                break
    esperar(20, f"o diálogo {titulo!r} fechado", lambda: not p.existe(None, titulo))


def abrir_configuracoes(aba="Cadastro da Empresa"):
    """Manutenção › Configurações with the support code of the day, on one of its tabs; gives the window."""
    p.menu("Manutenção", "Configurações")
    d = p.janela("Configurações")
    p.preencher(p.achar("password text", raiz=d), senha_do_dia())
    p.clicar_botao("Ok", raiz=d)
    p.achar("page tab", aba, segundos=30)
    w = p.janela("Configurações")
    p.aba(aba, raiz=w)
    return w
