SELECT Name, COUNT(*) AS n, SUM(Betrag) FROM Kunden k JOIN Orte o ON k.Ort = o.Nr WHERE Betrag > :a AND Name LIKE 'M%' GROUP BY Name HAVING COUNT(*) > 1 ORDER BY 2 DESC;
UPDATE Kunden SET Name = 'x''y', Betrag = Betrag * 1.5 WHERE ID IN (1, 2, 3);
INSERT INTO Kunden (ID, Name) VALUES (4, "A"), (5, ?);
/* comment */ DELETE FROM Kunden -- rest
WHERE ID = 4
