; druckverlauf.psc: Rapporto di Andamento pressione
SIZE 14 'B'
TEXT L 170 'Andamento pressione'
NL
SIZE 10
LINEH 170
NL
NL
TEXT L 35 'Cliente n.:'
M1.8 L 45
TEXT L 35 'Data:'
M1.2 L 55
NL
TEXT L 35 'Nome:'
M1.5 L 80
NL
TEXT L 35 'Via:'
M1.6 L 80
NL
TEXT L 35 'Località:'
M1.7 L 80
NL
TEXT L 35 'Strumento:'
M1.3 L 45
TEXT L 35 'Tecnico:'
M1.4 L 55
NL
TEXT L 35 'Misura n.:'
M1.11 L 45
NL
NL
SIZE 10 'B'
TEXT L 170 'Valori misurati'
NL
SIZE 10
B2.1 L 70
M2.1 R 30
TEXT L 3 ' '
E2.1 L 25
NL
B2.2 L 70
M2.2 R 30
TEXT L 3 ' '
E2.2 L 25
NL
B2.3 L 70
M2.3 R 30
TEXT L 3 ' '
E2.3 L 25
NL
B2.4 L 70
M2.4 R 30
TEXT L 3 ' '
E2.4 L 25
NL
NL
SIZE 10 'B'
TEXT L 170 'Andamento'
NL
SIZE 10
PDIAG 25 95
YPOS 167
NL
TEXT L 35 'Compito:'
M1.9 L 135
NL
TEXT L 35 'Nota:'
M1.10 L 135
NL
NL
NL
XPOS 110
LINEH 60
NL
XPOS 110
TEXT C 60 'Firma'
NL
