# Drives the real program through its windows as a person would: widgets are found through the desktop's
# accessibility bus (by role and name), then clicked with the mouse and typed into with the keyboard by xdotool.
# Also the database look-ups and the screenshots (X window dump to PNG, no image tools needed) of the day.
import os
import sys
import struct
import subprocess
import time
import zlib

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


class Pausa:
    """The pauses between the looks of one bounded wait on the program's state: a quarter of a second at first,
    the pace the program's windows are driven at, then the longer the longer the wait (up to half a second), so
    that a long wait (a start, SEFAZ) leaves the cores to the program instead of walking its widgets."""

    def __init__(self):
        self.inicio = time.monotonic()

    def __call__(self):
        time.sleep(min(0.5, 0.25 + (time.monotonic() - self.inicio) / 10))


class Falha(Exception):
    """A step's check that did not hold; its text says what was expected."""


def _xdotool(*args):
    subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def _nome(o):
    try:
        return o.get_name() or ""
    except Exception:
        return ""


def _papel(o):
    """An object's role, asked over the bus once: it stays while the object lives (the bus library hands out the
    same object for the same widget), and every walk reads the role of every node."""
    try:
        return o.papel_lido
    except AttributeError:
        pass
    try:
        papel = o.get_role_name() or ""
    except Exception:
        return ""
    try:
        o.papel_lido = papel
    except Exception:
        pass
    return papel


def _quantos_filhos(o):
    try:
        return o.get_child_count()
    except Exception:
        return 0


def _filhos(o, n=None):
    """The object's children (n: their count, when it was just asked)."""
    if n is None:
        n = _quantos_filhos(o)
    out = []
    for i in range(n):
        try:
            c = o.get_child_at_index(i)
        except Exception:
            c = None
        if c is not None:
            out.append(c)
    return out


def _visivel(o):
    try:
        s = o.get_state_set()
        return s.contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def _estado(o, estado):
    """A state read afresh: the bus library may keep an object's states from before the program changed them."""
    try:
        o.clear_cache()
        return o.get_state_set().contains(estado)
    except Exception:
        return False


def ate(cond, segundos):
    """Polls cond until it gives something true or the time is up; gives its last value. The bounded wait on
    the program's state that every step uses instead of a pause."""
    fim = time.monotonic() + segundos
    while True:
        try:
            v = cond()
        except Exception:
            v = None
        if v or time.monotonic() > fim:
            return v
        time.sleep(0.05)


# The roles of the windows janela looks for, in the order it prefers them.
_JANELAS = ("frame", "dialog", "window", "internal frame")


class Programa:
    """The running program seen through the accessibility bus."""

    def __init__(self, nome="Velmora"):
        self.nome = nome
        self._botao = None  # the push button clicked last, while no window was looked for since
        self._aplicacao = None
        self._ponteiro = None  # where the pointer was moved last

    def aplicacao(self):
        """The program on the bus; the one found last while it still answers to its name."""
        if self._aplicacao is not None and _nome(self._aplicacao) == self.nome:
            return self._aplicacao
        self._aplicacao = None
        self._ponteiro = None
        d = Atspi.get_desktop(0)
        for a in _filhos(d):
            if _nome(a) == self.nome:
                self._aplicacao = a
                return a
        return None

    def todos(self, raiz=None, papel=None, nome=None, contem=None, visiveis=True, limite=None):
        """Every widget under raiz (the application) with that role (or one of those roles) and exact name (or
        name containing contem), in the tree's order; only the first limite of them when given."""
        raiz = raiz or self.aplicacao()
        if raiz is None:
            return []
        papeis = None if papel is None else {papel} if isinstance(papel, str) else set(papel)
        achados, pilha = [], [raiz]
        while pilha:
            o = pilha.pop()
            # Each question is a call over the bus: the name only of a node of the role looked for, its state
            # once for the match and the pruning below.
            p, mostra = _papel(o), None
            if papeis is None or p in papeis:
                n = _nome(o) if nome is not None or contem is not None else ""
                if (nome is None or n == nome) and (contem is None or contem in n):
                    mostra = _visivel(o) if visiveis else True
                    if mostra:
                        achados.append(o)
                        if len(achados) == limite:
                            break
            # Hidden pages hold no widget worth a look; closed menus only menu items, tables only cells. A leaf
            # (most nodes) needs no state for that.
            filhos = _quantos_filhos(o)
            if not filhos:
                continue
            if o is not raiz:
                if p in ("menu", "menu item", "menu bar"):
                    if papeis is not None and not papeis & {"menu item", "menu"}:
                        continue
                elif visiveis and not (_visivel(o) if mostra is None else mostra):
                    continue
                if p == "table" and papeis is not None and not papeis & {"table cell", "table column header"}:
                    continue
            pilha.extend(reversed(_filhos(o, filhos)))
        return achados

    def achar(self, papel=None, nome=None, contem=None, raiz=None, segundos=20, indice=0):
        fim = time.monotonic() + segundos
        pausa = Pausa()
        while True:
            r = self.todos(raiz, papel, nome, contem, limite=indice + 1)
            if len(r) > indice:
                return r[indice]
            if time.monotonic() > fim:
                raise Falha(f"não apareceu: {papel or ''} {nome or contem or ''}".strip())
            pausa()

    def existe(self, papel=None, nome=None, contem=None, raiz=None):
        return bool(self.todos(raiz, papel, nome, contem, limite=1))

    def janela(self, titulo, segundos=30):
        """A top-level window or MDI child by its title. When the button clicked last is still there after half
        the time, with no message box saying why, its click is taken as lost on a busy machine and made again."""
        inicio = time.monotonic()
        fim = inicio + segundos
        pausa = Pausa()
        botao, self._botao = self._botao, None
        while True:
            # One walk for the four kinds of window, the first kind found winning as when each had a walk.
            r = self.todos(None, _JANELAS, titulo)
            if r:
                return min(r, key=lambda o: _JANELAS.index(_papel(o)))
            if (botao is not None and time.monotonic() > inicio + segundos / 2 and not self.mensagens()
                    and _visivel(botao) and _estado(botao, Atspi.StateType.ENABLED)):
                print(f"  {_nome(botao)!r} clicked again: {titulo!r} did not open", file=sys.stderr, flush=True)
                self.clicar(botao)
                botao = self._botao = None
            if time.monotonic() > fim:
                raise Falha(f"a janela {titulo!r} não abriu (na tela: {self.na_tela()})")
            pausa()

    def maximizar(self, titulo):
        """The window of that title over the whole screen, as its maximise button does; the virtual X server has
        no window manager to honour a window's own request to be maximised."""
        largura, altura = 1366, 768
        try:
            tela = Atspi.get_desktop(0).get_extents(Atspi.CoordType.SCREEN)
            largura, altura = tela.width or largura, tela.height or altura
        except Exception:
            pass
        _xdotool("search", "--name", titulo, "windowmove", "%@", "0", "0",
                 "windowsize", "%@", str(largura), str(altura))

    def na_tela(self):
        """The windows and message boxes showing, for a failure's text."""
        abertas = sorted(self.todos(None, _JANELAS), key=lambda o: _JANELAS.index(_papel(o)))
        vistas = [f"{_papel(o)} {_nome(o)!r}" for o in abertas if _nome(o)]
        vistas += [f"mensagem {t!r}" for _, _, t in self.mensagens()]
        return "; ".join(vistas) or "nada"

    # --- the mouse and the keyboard

    @staticmethod
    def centro(o):
        e = o.get_extents(Atspi.CoordType.SCREEN)
        return e.x + e.width // 2, e.y + e.height // 2

    def clicar(self, o, duplo=False):
        self._botao = o if _papel(o) == "push button" else None
        x, y = self.centro(o)
        # A pointer already there is not moved: --sync waits for it to leave where it was, 15 s.
        if (x, y) != self._ponteiro:
            _xdotool("mousemove", "--sync", str(x), str(y))
            self._ponteiro = (x, y)
        _xdotool("click", "--repeat", "2" if duplo else "1", "1")

    def aba(self, nome, raiz=None):
        """Clicks a tab until it is the selected one."""
        t = self.achar("page tab", nome, raiz=raiz)
        for _ in range(3):
            self.clicar(t)
            # Qt marks the clicked tab focused, not selected.
            if ate(lambda: _estado(t, Atspi.StateType.FOCUSED) or _estado(t, Atspi.StateType.SELECTED), 5):
                return
        raise Falha(f"a aba {nome!r} não abriu")

    def focar(self, o, segundos=5):
        """Clicks a field until it holds the keyboard focus, so that the keys that follow reach it."""
        for _ in range(3):
            self.clicar(o)
            if ate(lambda: _estado(o, Atspi.StateType.FOCUSED), segundos):
                return
        raise Falha(f"o campo {_nome(o)!r} não recebeu o foco")

    def clicar_botao(self, nome, raiz=None, segundos=20):
        self.clicar(self.achar("push button", nome, raiz=raiz, segundos=segundos))

    @staticmethod
    def teclas(*keys):
        for k in keys:
            _xdotool("key", "--clearmodifiers", k)

    @staticmethod
    def digitar(texto, atraso=25):
        _xdotool("type", "--delay", str(atraso), texto)

    @staticmethod
    def texto(o):
        try:
            t = o.get_text_iface()
            return t.get_text(0, -1) if t else _nome(o)
        except Exception:
            return ""

    def preencher(self, o, texto):
        """Clicks into a field, selects what it holds and types the text over it; on a busy machine a click can
        land before the window takes it, and a path field's completer list can take a key while it opens, so a
        field that does not show the text is typed into again, more slowly each time."""
        def so_letras(v):
            return "".join(c for c in v.upper() if c.isalnum())

        def mostra():
            return so_letras(texto) in so_letras(self.texto(o)) if texto else not so_letras(self.texto(o))
        for atraso in (25, 120, 250):
            self.focar(o)
            self.teclas("ctrl+a", "BackSpace")
            if texto:
                self.digitar(texto, atraso)
            # A password field shows no text to compare: its caret after the typed length is the check.
            if _papel(o) == "password text":
                if ate(lambda: self._cursor(o) >= len(texto), 5):
                    return
            elif ate(mostra, 5):
                return
        raise Falha(f"o campo {_nome(o)!r} não aceitou {texto!r} (mostra {self.texto(o)!r})")

    @staticmethod
    def _cursor(o):
        try:
            return o.get_text_iface().get_caret_offset()
        except Exception:
            return -1

    def campo_do_rotulo(self, rotulo, raiz=None, papel="text"):
        """The field a form layout labels with that text (Qt names the field after its label)."""
        return self.achar(papel, rotulo, raiz=raiz)

    def menu(self, *caminho):
        """Opens a main-menu entry by its path, clicking each level."""
        barra = self.achar("menu bar")
        o = barra
        for i, nome in enumerate(caminho):
            item = None
            fim = time.monotonic() + 10
            pausa = Pausa()
            while item is None:
                if i == 0:
                    cands = [c for c in _filhos(barra) if _nome(c) == nome]
                else:
                    cands = [c for c in _filhos(_filhos(o)[0] if _filhos(o) else o)
                             if _nome(c) == nome and _visivel(c)]
                if cands:
                    item = cands[0]
                elif time.monotonic() > fim:
                    raise Falha(f"o menu não mostra {' › '.join(caminho[:i + 1])}")
                else:
                    pausa()
            if i < len(caminho) - 1:
                # The next level is looked for until its menu shows, bounded above.
                self.clicar(item)
            else:
                # The menu's entries follow the login and the settings a moment after them.
                if not ate(lambda: _estado(item, Atspi.StateType.ENABLED), 10):
                    raise Falha(f"{' › '.join(caminho)} está desabilitado")
                self.clicar(item)
            o = item

    # --- message boxes

    def alertas(self):
        """The message boxes showing. Each is a window of its own, a child of the application, never inside a
        form: the application's children are all there is to look at."""
        app = self.aplicacao()
        return [o for o in _filhos(app) if _papel(o) == "alert" and _visivel(o)] if app is not None else []

    def mensagens(self):
        """The texts of the message boxes on screen."""
        out = []
        for d in self.alertas():
            textos = [_nome(l) for l in self.todos(d, "label") if _nome(l)]
            out.append((d, _nome(d), " ".join(textos)))
        return out

    def esperar_mensagem(self, contem, segundos=30):
        fim = time.monotonic() + segundos
        pausa = Pausa()
        while True:
            for d, titulo, texto in self.mensagens():
                if contem in texto or contem in titulo:
                    return d, texto
            if time.monotonic() > fim:
                vistas = "; ".join(t for _, _, t in self.mensagens()) or "nenhuma"
                raise Falha(f"sem a mensagem {contem!r} (mensagens na tela: {vistas})")
            pausa()

    def fechar_mensagem(self, contem, botao="OK", segundos=30):
        d, texto = self.esperar_mensagem(contem, segundos)
        for _ in range(3):
            b = self.todos(d, "push button", botao)
            if b:
                self.clicar(b[0])
            else:
                self.teclas("Return")
            if ate(lambda: not _visivel(d), 10):
                return texto
        raise Falha(f"a mensagem {texto!r} não fechou com {botao!r}")


# --- the database


class Banco:
    def __init__(self, socket, usuario, arquivo_senha, base="velmora"):
        self.socket, self.usuario, self.base = socket, usuario, base
        with open(arquivo_senha) as f:
            self.senha = f.read().strip()

    def valor(self, sql):
        r = subprocess.run(["mariadb", "--no-defaults", "-N", "-B", f"--socket={self.socket}",
                            f"-u{self.usuario}", self.base, "-e", sql],
                           env={**os.environ, "MYSQL_PWD": self.senha}, capture_output=True, text=True)
        if r.returncode != 0:
            raise Falha(f"consulta falhou: {sql}: {r.stderr.strip()}")
        return r.stdout.strip()

    def numero(self, sql):
        v = self.valor(sql)
        return float(v) if v not in ("", "NULL") else 0.0


# --- screenshots


def captura(png):
    """The whole screen as a PNG file, from the X server's window dump."""
    dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True).stdout
    if len(dump) < 100:
        return None
    campos = struct.unpack(">25I", dump[:100])
    tam_cab, _, _, prof, larg, alt = campos[0], campos[1], campos[2], campos[3], campos[4], campos[5]
    bpp, bpl, ncolors = campos[11], campos[12], campos[19]
    ordem = campos[7]  # byte order: 0 LSB first
    inicio = tam_cab + ncolors * 12
    if bpp != 32:
        return None
    linhas = []
    for y in range(alt):
        lin = dump[inicio + y * bpl: inicio + y * bpl + larg * 4]
        if ordem == 0:  # B G R X
            rgb = bytearray(larg * 3)
            rgb[0::3] = lin[2::4]
            rgb[1::3] = lin[1::4]
            rgb[2::3] = lin[0::4]
        else:  # X R G B
            rgb = bytearray(larg * 3)
            rgb[0::3] = lin[1::4]
            rgb[1::3] = lin[2::4]
            rgb[2::3] = lin[3::4]
        linhas.append(b"\x00" + bytes(rgb))

    def bloco(tipo, dados):
        c = struct.pack(">I", len(dados)) + tipo + dados
        return c + struct.pack(">I", zlib.crc32(tipo + dados) & 0xFFFFFFFF)

    del prof
    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(bloco(b"IHDR", struct.pack(">IIBBBBB", larg, alt, 8, 2, 0, 0, 0)))
        f.write(bloco(b"IDAT", zlib.compress(b"".join(linhas), 9)))
        f.write(bloco(b"IEND", b""))
    return png


def senha_do_dia():
    """Today's support access code of the day's installation, as the installer gets it (scripts/senha-do-dia)."""
    aqui = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, VELMORA_HOME=os.path.join(os.environ["VELMORA_DAY_DIR"], "home"),
               VELMORA_BUILD_DIR=os.path.dirname(os.path.dirname(os.path.dirname(os.environ["VELMORA_DAY_BIN"]))))
    return subprocess.run([os.path.join(aqui, "senha-do-dia")], env=env, check=True, capture_output=True,
                          text=True).stdout.strip()


def _apos_rotulo(self, rotulo, papel="text", raiz=None, segundos=20):
    """The widget of that role on the label's line, right of it (for fields whose label is no buddy)."""
    fim = time.monotonic() + segundos
    pausa = Pausa()
    while True:
        # Only labels and fields of that role: a walk for them skips the cells of tables and closed menus.
        lista = self.todos(raiz, ("label", papel))
        for o in lista:
            if _papel(o) == "label" and _nome(o) == rotulo:
                e = o.get_extents(Atspi.CoordType.SCREEN)
                meio = e.y + e.height // 2
                lado = []
                for c in lista:
                    if _papel(c) != papel:
                        continue
                    f = c.get_extents(Atspi.CoordType.SCREEN)
                    if f.x >= e.x + e.width - 2 and f.y <= meio <= f.y + f.height:
                        lado.append((f.x, c))
                if lado:
                    return min(lado, key=lambda t: t[0])[1]
        if time.monotonic() > fim:
            raise Falha(f"não apareceu o campo ao lado de {rotulo!r}")
        pausa()


def _mostrado(combo):
    """What a combo box shows: Qt names a combo box on Linux after its current text (its label is a relation)."""
    try:
        combo.clear_cache()
    except Exception:
        pass
    return _nome(combo)


def _escolher(self, combo, contem):
    """Opens a combo box with the mouse and moves to its entry holding the text with the keyboard, until the
    closed combo box shows that entry."""
    if contem and contem in _mostrado(combo):
        return
    lista = _filhos(combo)
    itens = [_nome(o) for o in _filhos(lista[0])] if lista else []
    indice = next((i for i, n in enumerate(itens) if contem in n), None)
    if indice is None:
        raise Falha(f"a lista {_mostrado(combo)!r} não oferece {contem!r} (oferece {itens[:8]})")
    for _ in range(3):
        # A combo box that takes the focus drops its list by itself: it may be open before the click.
        if not self._lista_aberta(combo):
            self.clicar(combo)
        if ate(lambda: self._lista_aberta(combo), 3):
            # The entry is reached with the keys: a list that has just opened takes a click's release for the
            # end of the click that opened it, and keeps the entry it had.
            self._ir_ao_item(combo, indice)
            self.teclas("Return")
        elif _estado(combo, Atspi.StateType.FOCUSED):
            # The click gave the focus and the list stayed shut (or shut again): a closed combo box moves with
            # the keys.
            self.teclas("Home", *(["Down"] * indice))
        else:
            continue
        if ate(lambda: not self._lista_aberta(combo) and contem in _mostrado(combo), 5):
            return
        if self._lista_aberta(combo):
            self.teclas("Escape")
            ate(lambda: not self._lista_aberta(combo), 5)
    raise Falha(f"a lista ao lado de {itens[:3]} não ficou em {contem!r} (mostra {_mostrado(combo)!r})")


def _realcado(combo):
    """The entry the open list of a combo box highlights, or None while it highlights none."""
    lista = _filhos(combo)
    for i, o in enumerate(_filhos(lista[0]) if lista else []):
        if _estado(o, Atspi.StateType.SELECTED) or _estado(o, Atspi.StateType.FOCUSED):
            return i
    return None


def _ir_ao_item(self, combo, indice):
    """Moves the open list's highlight to the entry one key at a time, each key sent once the list showed the
    last one's effect: a list still taking the keyboard when it is first shown drops keys sent together."""
    if ate(lambda: _realcado(combo) is not None, 3) is None:
        self.teclas("Home", *(["Down"] * indice))
        return
    for _ in range(2 * indice + 6):
        atual = _realcado(combo)
        if os.environ.get("VELMORA_DAY_DEBUG"):
            print(f"  lista {_mostrado(combo)!r}: realçado {atual}, alvo {indice}", file=sys.stderr, flush=True)
        if atual is None or atual == indice:
            return
        self.teclas("Down" if atual < indice else "Up")
        ate(lambda: _realcado(combo) != atual, 2)


def _lista_aberta(self, combo):
    lista = _filhos(combo)
    return bool(lista) and _visivel(lista[0])


def _marcar(self, caixa, ligada=True):
    for _ in range(3):
        if _estado(caixa, Atspi.StateType.CHECKED) == ligada:
            return
        self.clicar(caixa)
        ate(lambda: _estado(caixa, Atspi.StateType.CHECKED) == ligada, 5)
    if _estado(caixa, Atspi.StateType.CHECKED) == ligada:
        return
    raise Falha(f"a caixa {_nome(caixa)!r} não mudou")


Programa.apos_rotulo = _apos_rotulo
Programa.escolher = _escolher
Programa.marcar = _marcar
Programa._lista_aberta = _lista_aberta
Programa._ir_ao_item = _ir_ao_item


def chave_nfe(uf, aamm, cnpj, serie, numero, codigo, modelo="55"):
    """An NF-e access key with its check digit (modulus 11 over weights 2..9 from the right)."""
    base = f"{uf}{aamm}{cnpj}{modelo}{int(serie):03d}{int(numero):09d}1{int(codigo):08d}"
    soma = sum(int(d) * (2 + i % 8) for i, d in enumerate(reversed(base)))
    dv = 11 - soma % 11
    return base + str(0 if dv >= 10 else dv)
